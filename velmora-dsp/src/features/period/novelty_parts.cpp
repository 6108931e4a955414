/*
 * Supplies the arithmetic behind the novelty curves: log compression, rises over a neighbourhood
 * maximum, energy and bin-weighted sums, peak scaling and a bank of triangular mel filters.
 * build_mel_filterbank stores the same weights twice, by bin and by band; apply walks the first
 * form from raw magnitudes, apply_compressed the second from values already compressed. Both add
 * to a band in ascending bin order, which matters because float sums depend on order. The
 * functions keep no state between calls, so buffers that outlive a frame belong to the caller.
 */
#include "novelty_parts.hpp"

#include <algorithm>
#include <cmath>

namespace velmora_dsp::features::period::novelty::parts {
namespace {

// The two conversions undo each other: 700 Hz gives 2595 * log10(2), about 781 mel, and hz_of
// leads back to about 700.
float mel_of(float f) { return 2595.0f * std::log10(1.0f + f / 700.0f); }
float hz_of(float m) { return 700.0f * (std::pow(10.0f, m / 2595.0f) - 1.0f); }

// Nearest FFT bin, ties away from zero, within [0, bins - 1] (NaN gives 0).
std::uint64_t bin_of(float hz, float width, std::uint64_t bins) {
    const float r = std::round(hz / width);
    if (!(r > 0.0f)) return 0;
    // Compared as floats before the cast, because converting an infinite or oversized float to an
    // integer is undefined.
    if (r >= static_cast<float>(bins - 1)) return bins - 1;
    return static_cast<std::uint64_t>(r);
}

}  // namespace

float log_compress(float x) { return std::log(1.0f + positive_part(x)); }

// A curve whose peak is 1e-10 or less stays as it is, so silence is neither divided by zero nor
// blown up.
void max_normalise(std::vector<float>& curve) {
    float m = 0.0f;
    for (float v : curve) {
        if (v > m) m = v;
    }
    if (m > 1e-10f) {
        for (float& v : curve) v /= m;
    }
}

std::vector<float> rectified_difference(const std::vector<float>& e) {
    // Without this return the size below would wrap to a huge value.
    if (e.empty()) return {};
    std::vector<float> d(e.size() - 1);
    for (std::size_t i = 0; i + 1 < e.size(); ++i) d[i] = positive_part(e[i + 1] - e[i]);
    return d;
}

// The build's -O2 leaves loops scalar; maxima are exact in any order, so vectorising them
// changes no value.
__attribute__((optimize("tree-vectorize"))) void neighbourhood_max(const float* __restrict x, std::size_t lo,
                                                                   std::size_t hi, std::size_t r,
                                                                   float* __restrict out) {
    // One pass per offset, each a plain elementwise maximum.
    for (std::size_t k = lo; k < hi; ++k) out[k - lo] = x[k] > 0.0f ? x[k] : 0.0f;
    // Offsets of hi - lo or more reach no bin inside the range, so a huge radius costs no extra
    // passes. For x = 1, 5, 2, 0 and r = 1 the result is 5, 5, 5, 2.
    for (std::size_t d = 1; d <= r && d < hi - lo; ++d) {
        for (std::size_t k = lo; k + d < hi; ++k) out[k - lo] = std::max(out[k - lo], x[k + d]);
        for (std::size_t k = lo + d; k < hi; ++k) out[k - lo] = std::max(out[k - lo], x[k - d]);
    }
}

// Comparing with a neighbourhood maximum keeps a peak that merely slides to the next bin from
// counting as a rise: previous 0, 2, 0 and current 0, 0, 2 give maxima 2, 2, 2 and a flux of 0.
// scratch must not overlap previous, as neighbourhood_max takes both as __restrict.
float max_filtered_flux(const float* previous, const float* current, std::size_t lo, std::size_t hi,
                        std::uint64_t radius, std::vector<float>& scratch) {
    if (lo >= hi) return 0.0f;
    // The buffer only grows, so one can serve ranges of different widths; just its first hi - lo
    // entries are meaningful.
    if (scratch.size() < hi - lo) scratch.resize(hi - lo);
    neighbourhood_max(previous, lo, hi, static_cast<std::size_t>(std::max<std::uint64_t>(radius, 1)), scratch.data());
    float sum = 0.0f;
    for (std::size_t k = lo; k < hi; ++k) {
        const float t = positive_part(current[k] - scratch[k - lo]);
        sum += t * t;
    }
    return std::sqrt(sum);
}

float energy_over(std::span<const float> m, std::size_t lo, std::size_t hi) {
    float sum = 0.0f;
    for (std::size_t k = lo; k < hi; ++k) sum += m[k] * m[k];
    return sum;
}

// The weight is the absolute bin index, not the distance from lo. Magnitudes 1, 2, 3 from bin 0
// give 0 + 4 + 18 = 22.
float hfc_over(std::span<const float> m, std::size_t lo, std::size_t hi) {
    float sum = 0.0f;
    for (std::size_t k = lo; k < hi; ++k) sum += static_cast<float>(k) * m[k] * m[k];
    return sum;
}

MelFilterbank build_mel_filterbank(std::uint64_t bins, std::uint32_t sample_rate, std::uint64_t band_count,
                                   float low_hz, float high_hz) {
    const std::uint64_t n = std::max<std::uint64_t>(band_count, 4);
    const float sr = static_cast<float>(sample_rate);
    const float nyquist = 0.5f * sr;
    // 2 * (bins - 1) is the transform length: 513 bins at 44100 Hz are 44100 / 1024, about 43.07
    // Hz apart.
    const float width = sr / static_cast<float>(2 * (bins - 1));
    const float fl = std::isnan(low_hz) ? 0.0f : low_hz;
    const float f0 = std::fmin(std::fmax(fl, 0.0f), std::fmax(nyquist, 1.0f));
    float f1 = (high_hz > 0.0f && std::isfinite(high_hz)) ? std::fmin(high_hz, nyquist) : nyquist;
    // Keeps the span positive even for swapped limits. f1 can pass Nyquist when low_hz does, and
    // bin_of then clamps to the last bin.
    f1 = std::fmax(f1, f0 + 1.0f);

    const float mel0 = mel_of(f0);
    const float span = mel_of(f1) - mel0;
    const float steps = static_cast<float>(n + 1);
    std::vector<std::uint64_t> points(n + 2);
    for (std::uint64_t j = 0; j < n + 2; ++j) {
        const float m = mel0 + static_cast<float>(j) * span / steps;
        points[j] = bin_of(hz_of(m), width, bins);
    }
    // Low points often round to the same bin and are pushed apart: 0, 0, 1, 3 becomes 0, 1, 2, 3.
    // At the last bin there is no room left, so points may coincide there.
    for (std::uint64_t j = 1; j < n + 2; ++j) {
        if (points[j] <= points[j - 1]) points[j] = std::min(bins - 1, points[j - 1] + 1);
    }

    MelFilterbank bank;
    bank.bands = n;
    bank.taps.resize(bins);
    for (std::uint64_t b = 0; b < n; ++b) {
        const std::uint64_t left = points[b], centre = points[b + 1], right = points[b + 2];
        if (!(left < centre && centre < right)) continue;  // collapsed bands stay 0
        // The outer points carry no weight, the centre carries 1: points 2, 4, 7 give bins 3 to 6
        // the weights 1/2, 1, 2/3, 1/3.
        for (std::uint64_t k = left + 1; k <= centre; ++k) {
            const float w = static_cast<float>(k - left) / static_cast<float>(centre - left);
            if (w > 0.0f) bank.taps[k].push_back({static_cast<std::uint32_t>(b), w});
        }
        for (std::uint64_t k = centre + 1; k < right; ++k) {
            const float w = static_cast<float>(right - k) / static_cast<float>(right - centre);
            if (w > 0.0f) bank.taps[k].push_back({static_cast<std::uint32_t>(b), w});
        }
    }
    bank.band_taps.resize(n);
    for (std::uint64_t k = 0; k < bins; ++k) {
        for (const MelFilterbank::Tap& t : bank.taps[k]) bank.band_taps[t.band].push_back({static_cast<std::uint32_t>(k), t.weight});
    }
    return bank;
}

namespace {

template <class Value>
void sum_bands(const MelFilterbank& bank, Value value_of, std::vector<float>& out) {
    out.assign(bank.bands, 0.0f);
    for (std::size_t k = 0; k < bank.taps.size(); ++k) {
        // Skipping first spares the logarithm for bins that feed no band.
        if (bank.taps[k].empty()) continue;
        const float v = value_of(k);
        if (!(v > 0.0f)) continue;
        for (const MelFilterbank::Tap& t : bank.taps[k]) out[t.band] += t.weight * v;
    }
}

}  // namespace

void MelFilterbank::apply(std::span<const float> m, std::vector<float>& out) const {
    sum_bands(*this, [&](std::size_t k) { return log_compress(m[k]); }, out);
}

void MelFilterbank::apply_compressed(std::span<const float> compressed, std::vector<float>& out) const {
    // No clearing is needed, as the loop overwrites each entry.
    out.resize(bands);
    for (std::size_t b = 0; b < bands; ++b) {
        float sum = 0.0f;
        for (const BinTap& t : band_taps[b]) {
            const float v = compressed[t.bin];
            if (v > 0.0f) sum += t.weight * v;
        }
        out[b] = sum;
    }
}

}  // namespace velmora_dsp::features::period::novelty::parts
