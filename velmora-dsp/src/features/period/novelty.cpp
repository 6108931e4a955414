/*
 * Turns a spectrogram, handed over as a list of magnitude frames, into curves that hold one value
 * per step between neighbouring frames, so N frames give N - 1 values. The entry points check the
 * frames, clamp the band where one is given, and pass the work to flux_over_bins or
 * rectified_novelty, while the mel variant runs its own loop over filter bank outputs. Curves are
 * scaled by their peak, which makes them comparable before combine_novelty blends three of them.
 * Input too short to form a step yields an empty curve rather than a failure, apart from the
 * sample rate check in hfc_novelty.
 */
#include "velmora-dsp/features/period/novelty.hpp"

#include <algorithm>
#include <cmath>

#include "novelty_parts.hpp"
#include "velmora-dsp/features/onset/peaks.hpp"

namespace velmora_dsp::features::period::novelty {
namespace {

using namespace parts;

// Needs at least two frames, since the size subtraction would wrap on an empty list, and hi within
// the frame length. The buffers are indexed by absolute bin, so entries below lo exist but are not
// used.
Expected<NoveltyCurve> flux_over_bins(Frames frames, std::uint64_t radius, std::size_t lo, std::size_t hi) {
    NoveltyCurve out(frames.size() - 1);
    std::vector<float> previous(hi), current(hi), scratch;
    for (std::size_t k = lo; k < hi; ++k) previous[k] = log_compress(frames[0][k]);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        for (std::size_t k = lo; k < hi; ++k) current[k] = log_compress(frames[i][k]);
        out[i - 1] = max_filtered_flux(previous.data(), current.data(), lo, hi, radius, scratch);
        // Each frame is compressed once: its values become the reference for the next step, and
        // the older buffer is overwritten over [lo, hi).
        previous.swap(current);
    }
    max_normalise(out);
    return out;
}

// Clamped [lo, hi), or nothing when fewer than two bins remain.
bool clamp_band(std::uint64_t bins, std::uint64_t& lo, std::uint64_t& hi) {
    lo = std::min(lo, bins);
    hi = std::min(hi, bins);
    // With 513 bins a request for 500..900 becomes 500..513 and passes, while 600..900 becomes
    // 513..513 and is refused.
    return lo + 1 < hi;
}

// Reduces each frame to one number and keeps only the rises: frame values 1, 4, 2, 5 give 3, 0, 3,
// which scale to 1, 0, 1.
template <class PerFrame>
NoveltyCurve rectified_novelty(Frames frames, PerFrame per_frame) {
    std::vector<float> e(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) e[i] = per_frame(frames[i]);
    NoveltyCurve d = rectified_difference(e);
    max_normalise(d);
    return d;
}

}  // namespace

// Callers use the result as the bin count. Zero stands for fewer than two frames, whose lengths
// are then not checked.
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
    // A band that lies outside the frame gives an empty curve, not an error, so callers must be
    // ready for a result shorter than the frame count suggests.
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
    // A single frame with a zero rate fails here, but an empty list has already returned. The rate
    // is only checked: hfc_over weights by bin index, not by hertz.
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
    // One bin would make the bin width in build_mel_filterbank a division by zero.
    if (bins == 1) return fail(AnalysisError::invalid_input("Not enough FFT bins"));

    const MelFilterbank bank = build_mel_filterbank(bins, sample_rate, band_count, low_hz, high_hz);
    NoveltyCurve curve(frames.size() - 1);
    std::vector<float> previous, current, scratch;
    bank.apply(frames[0], previous);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        bank.apply(frames[i], current);
        // The loop bound is bank.bands because the builder raises small band counts to 4. The
        // radius counts mel bands here, not FFT bins.
        curve[i - 1] = max_filtered_flux(previous.data(), current.data(), 0, bank.bands, max_filter_radius, scratch);
        previous.swap(current);
    }
    max_normalise(curve);
    return curve;
}

NoveltyCurve combine_novelty(std::span<const float> a, std::span<const float> b, std::span<const float> c, float wa,
                             float wb, float wc, std::uint64_t local_mean, std::uint64_t smooth) {
    const std::size_t len = std::min({a.size(), b.size(), c.size()});
    if (len == 0) return {};
    // The comparison is false for NaN, so a NaN weight drops out just like a negative one.
    auto non_negative = [](float w) { return w > 0.0f ? w : 0.0f; };
    wa = non_negative(wa);
    wb = non_negative(wb);
    wc = non_negative(wc);
    // The floor keeps the division defined when no weight is positive. Weights 2, 1, 1 on values
    // 1, 0.5, 0 give 2.5 / 4 = 0.625.
    const float total = std::fmax(wa + wb + wc, 1e-10f);
    NoveltyCurve v(len);
    for (std::size_t i = 0; i < len; ++i) v[i] = (a[i] * wa + b[i] * wb + c[i] * wc) / total;
    max_normalise(v);

    // Near the ends the window shrinks and the divisor with it: for h = 2 and len = 10, index 5
    // averages five values and index 0 only three. Testing i > h first avoids unsigned wrap.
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
        // Results go to a second buffer because later means must still read the unreduced values;
        // the smoothing below copies for the same reason.
        for (std::size_t i = 0; i < len; ++i) u[i] = std::fmax(v[i] - window_mean(v, i, h), 0.0f);
        v.swap(u);
    }
    if (smooth >= 2 && len >= 3) {
        const std::size_t h = smooth / 2;
        const NoveltyCurve copy = v;
        for (std::size_t i = 0; i < len; ++i) v[i] = window_mean(copy, i, h);
    }
    // Subtracting the mean and smoothing both change the peak, so the curve is scaled again.
    max_normalise(v);
    return v;
}

}  // namespace velmora_dsp::features::period::novelty
