#include "velmora-dsp/features/period/novelty.hpp"

#include <algorithm>
#include <cmath>

#include "velmora-dsp/features/onset/peaks.hpp"

namespace velmora_dsp::features::period::novelty {
namespace {

float log_compress(float x) { return std::log(1.0f + std::fmax(x, 0.0f)); }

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
    std::vector<float> d(e.size() - 1);
    for (std::size_t i = 0; i + 1 < e.size(); ++i) d[i] = std::fmax(e[i + 1] - e[i], 0.0f);
    return d;
}

// Increase of `current` over the neighbourhood maximum of `previous`, bins [lo, hi).
float max_filtered_flux(const float* previous, const float* current, std::size_t lo, std::size_t hi,
                        std::uint64_t radius) {
    const std::size_t r = std::max<std::uint64_t>(radius, 1);
    float sum = 0.0f;
    for (std::size_t k = lo; k < hi; ++k) {
        const std::size_t from = k >= lo + r ? k - r : lo;
        const std::size_t to = (hi - k > r) ? k + r + 1 : hi;
        float m = 0.0f;
        for (std::size_t j = from; j < to; ++j) {
            if (previous[j] > m) m = previous[j];
        }
        const float t = std::fmax(current[k] - m, 0.0f);
        sum += t * t;
    }
    return std::sqrt(sum);
}

Expected<NoveltyCurve> flux_over_bins(Frames frames, std::uint64_t radius, std::size_t lo, std::size_t hi) {
    NoveltyCurve out(frames.size() - 1);
    std::vector<float> previous(hi), current(hi);
    for (std::size_t k = lo; k < hi; ++k) previous[k] = log_compress(frames[0][k]);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        for (std::size_t k = lo; k < hi; ++k) current[k] = log_compress(frames[i][k]);
        out[i - 1] = max_filtered_flux(previous.data(), current.data(), lo, hi, radius);
        previous.swap(current);
    }
    max_normalise(out);
    return out;
}

// Clamped [lo, hi), or nothing when fewer than two bins remain.
bool clamp_band(std::uint64_t bins, std::uint64_t& lo, std::uint64_t& hi) {
    lo = std::min(lo, bins);
    hi = std::min(hi, bins);
    return lo + 1 < hi;
}

template <class PerFrame>
NoveltyCurve rectified_novelty(Frames frames, PerFrame per_frame) {
    std::vector<float> e(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) e[i] = per_frame(frames[i]);
    NoveltyCurve d = rectified_difference(e);
    max_normalise(d);
    return d;
}

float energy_over(const std::vector<float>& m, std::size_t lo, std::size_t hi) {
    float sum = 0.0f;
    for (std::size_t k = lo; k < hi; ++k) sum += m[k] * m[k];
    return sum;
}

float hfc_over(const std::vector<float>& m, std::size_t lo, std::size_t hi) {
    float sum = 0.0f;
    for (std::size_t k = lo; k < hi; ++k) sum += static_cast<float>(k) * m[k] * m[k];
    return sum;
}

float mel_of(float f) { return 2595.0f * std::log10(1.0f + f / 700.0f); }
float hz_of(float m) { return 700.0f * (std::pow(10.0f, m / 2595.0f) - 1.0f); }

std::uint64_t bin_of(float hz, float width, std::uint64_t bins) {
    const float r = std::round(hz / width);
    if (!(r > 0.0f)) return 0;
    if (r >= static_cast<float>(bins - 1)) return bins - 1;
    return static_cast<std::uint64_t>(r);
}

}  // namespace

Expected<std::uint64_t> validate_spectrogram_frames(Frames frames) {
    if (frames.size() < 2) return std::uint64_t{0};
    return onset::check_frame_lengths(frames);
}

Expected<NoveltyCurve> spectral_flux_novelty(Frames frames, std::uint64_t max_filter_radius) {
    if (frames.size() < 2) return NoveltyCurve{};
    auto bins = validate_spectrogram_frames(frames);
    if (!bins) return fail(bins.error());
    return flux_over_bins(frames, max_filter_radius, 0, *bins);
}

Expected<NoveltyCurve> band_spectral_flux_novelty(Frames frames, std::uint64_t max_filter_radius, std::uint64_t lo,
                                                  std::uint64_t hi) {
    if (frames.size() < 2) return NoveltyCurve{};
    auto bins = validate_spectrogram_frames(frames);
    if (!bins) return fail(bins.error());
    if (!clamp_band(*bins, lo, hi)) return NoveltyCurve{};
    return flux_over_bins(frames, max_filter_radius, lo, hi);
}

Expected<NoveltyCurve> energy_flux_novelty(Frames frames) {
    if (frames.size() < 2) return NoveltyCurve{};
    auto bins = validate_spectrogram_frames(frames);
    if (!bins) return fail(bins.error());
    const std::size_t n = *bins;
    return rectified_novelty(frames, [n](const std::vector<float>& m) { return energy_over(m, 0, n); });
}

Expected<NoveltyCurve> band_energy_flux_novelty(Frames frames, std::uint64_t lo, std::uint64_t hi) {
    if (frames.size() < 2) return NoveltyCurve{};
    auto bins = validate_spectrogram_frames(frames);
    if (!bins) return fail(bins.error());
    if (!clamp_band(*bins, lo, hi)) return NoveltyCurve{};
    return rectified_novelty(frames, [lo, hi](const std::vector<float>& m) { return energy_over(m, lo, hi); });
}

Expected<NoveltyCurve> hfc_novelty(Frames frames, std::uint32_t sample_rate) {
    if (frames.empty()) return NoveltyCurve{};
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    if (frames.size() < 2) return NoveltyCurve{};
    auto bins = validate_spectrogram_frames(frames);
    if (!bins) return fail(bins.error());
    const std::size_t n = *bins;
    return rectified_novelty(frames, [n](const std::vector<float>& m) { return hfc_over(m, 0, n); });
}

Expected<NoveltyCurve> band_hfc_novelty(Frames frames, std::uint64_t lo, std::uint64_t hi) {
    if (frames.size() < 2) return NoveltyCurve{};
    auto bins = validate_spectrogram_frames(frames);
    if (!bins) return fail(bins.error());
    if (!clamp_band(*bins, lo, hi)) return NoveltyCurve{};
    return rectified_novelty(frames, [lo, hi](const std::vector<float>& m) { return hfc_over(m, lo, hi); });
}

Expected<NoveltyCurve> mel_flux_novelty(Frames frames, std::uint32_t sample_rate, std::uint64_t band_count,
                                        float low_hz, float high_hz, std::uint64_t max_filter_radius) {
    auto checked = validate_spectrogram_frames(frames);
    if (!checked) return fail(checked.error());
    if (*checked == 0) return NoveltyCurve{};
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Sample rate must be > 0"));
    const std::uint64_t bins = *checked;
    if (bins == 1) return fail(AnalysisError::invalid_input("Not enough FFT bins"));

    const std::uint64_t n = std::max<std::uint64_t>(band_count, 4);
    const float sr = static_cast<float>(sample_rate);
    const float nyquist = 0.5f * sr;
    const float width = sr / static_cast<float>(2 * (bins - 1));
    const float fl = std::isnan(low_hz) ? 0.0f : low_hz;
    const float f0 = std::fmin(std::fmax(fl, 0.0f), std::fmax(nyquist, 1.0f));
    float f1 = (high_hz > 0.0f && std::isfinite(high_hz)) ? std::fmin(high_hz, nyquist) : nyquist;
    f1 = std::fmax(f1, f0 + 1.0f);

    const float mel0 = mel_of(f0);
    const float span = mel_of(f1) - mel0;
    const float steps = static_cast<float>(n + 1);
    std::vector<std::uint64_t> points(n + 2);
    for (std::uint64_t j = 0; j < n + 2; ++j) {
        const float m = mel0 + static_cast<float>(j) * span / steps;
        points[j] = bin_of(hz_of(m), width, bins);
    }
    for (std::uint64_t j = 1; j < n + 2; ++j) {
        if (points[j] <= points[j - 1]) points[j] = std::min(bins - 1, points[j - 1] + 1);
    }

    // Sparse filterbank: for each FFT bin, the bands it feeds.
    struct Tap {
        std::uint32_t band;
        float weight;
    };
    std::vector<std::vector<Tap>> taps(bins);
    for (std::uint64_t b = 0; b < n; ++b) {
        const std::uint64_t left = points[b], centre = points[b + 1], right = points[b + 2];
        if (!(left < centre && centre < right)) continue;
        for (std::uint64_t k = left + 1; k <= centre; ++k) {
            const float w = static_cast<float>(k - left) / static_cast<float>(centre - left);
            if (w > 0.0f) taps[k].push_back({static_cast<std::uint32_t>(b), w});
        }
        for (std::uint64_t k = centre + 1; k < right; ++k) {
            const float w = static_cast<float>(right - k) / static_cast<float>(right - centre);
            if (w > 0.0f) taps[k].push_back({static_cast<std::uint32_t>(b), w});
        }
    }

    auto mel_frame = [&](const std::vector<float>& m, std::vector<float>& out) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (std::uint64_t k = 0; k < bins; ++k) {
            if (taps[k].empty()) continue;
            const float v = log_compress(m[k]);
            if (!(v > 0.0f)) continue;
            for (const Tap& t : taps[k]) out[t.band] += t.weight * v;
        }
    };
    NoveltyCurve curve(frames.size() - 1);
    std::vector<float> previous(n), current(n);
    mel_frame(frames[0], previous);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        mel_frame(frames[i], current);
        curve[i - 1] = max_filtered_flux(previous.data(), current.data(), 0, n, max_filter_radius);
        previous.swap(current);
    }
    max_normalise(curve);
    return curve;
}

NoveltyCurve combine_novelty(std::span<const float> a, std::span<const float> b, std::span<const float> c, float wa,
                             float wb, float wc, std::uint64_t local_mean, std::uint64_t smooth) {
    const std::size_t len = std::min({a.size(), b.size(), c.size()});
    if (len == 0) return {};
    auto non_negative = [](float w) { return w > 0.0f ? w : 0.0f; };
    wa = non_negative(wa);
    wb = non_negative(wb);
    wc = non_negative(wc);
    const float total = std::fmax(wa + wb + wc, 1e-10f);
    NoveltyCurve v(len);
    for (std::size_t i = 0; i < len; ++i) v[i] = (a[i] * wa + b[i] * wb + c[i] * wc) / total;
    max_normalise(v);

    auto window_mean = [len](const std::vector<float>& x, std::size_t i, std::size_t h) {
        const std::size_t from = i > h ? i - h : 0;
        const std::size_t to = std::min(len, i + h + 1);
        float sum = 0.0f;
        for (std::size_t j = from; j < to; ++j) sum += x[j];
        return sum / static_cast<float>(to - from);
    };
    if (local_mean >= 2) {
        const std::size_t h = local_mean / 2;
        NoveltyCurve u(len);
        for (std::size_t i = 0; i < len; ++i) u[i] = std::fmax(v[i] - window_mean(v, i, h), 0.0f);
        v.swap(u);
    }
    if (smooth >= 2 && len >= 3) {
        const std::size_t h = smooth / 2;
        const NoveltyCurve copy = v;
        for (std::size_t i = 0; i < len; ++i) v[i] = window_mean(copy, i, h);
    }
    max_normalise(v);
    return v;
}

}  // namespace velmora_dsp::features::period::novelty
