/*
 * Estimates tempo candidates from how strongly a list of onsets repeats at different lags. Onset
 * sample positions are marked on a grid of hops, and the autocorrelation of that grid is computed
 * through a forward transform, a power spectrum and an inverse transform. Peaks inside the lag
 * range of the requested tempos are converted to BPM and returned with the strongest first. Bad
 * arguments and transform failures come back as errors, while input that merely offers no usable
 * lag gives an empty list.
 */
#include "velmora-dsp/features/period/autocorrelation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "fft-core/transform.hpp"
#include "velmora-dsp/saturate.hpp"
#include "velmora-dsp/stable_sort.hpp"
#include "velmora-dsp/text.hpp"

namespace velmora_dsp::features::period::autocorrelation {

Expected<void> check_legacy_bpm_range(float min_bpm, float max_bpm) {
    if (min_bpm <= 0.0f || max_bpm <= 0.0f || min_bpm >= max_bpm) {
        return fail(AnalysisError::invalid_input("Invalid BPM range: [" + text::fixed(min_bpm, 1) + ", " +
                                                 text::fixed(max_bpm, 1) + "]"));
    }
    return {};
}

// Returned lags are indices plus lag_offset, so a caller can pass a slice and still get absolute
// lags. The first and last values serve just as neighbours and cannot be peaks themselves.
std::vector<AutocorrelationPeak> find_autocorrelation_peaks(std::span<const float> values, std::uint64_t lag_offset) {
    std::vector<AutocorrelationPeak> peaks;
    float m = 0.0f;
    for (float v : values) {
        if (v > m) m = v;
    }
    if (values.empty() || m < 1e-10f) return peaks;
    for (std::size_t i = 1; i + 1 < values.size(); ++i) {
        const float v = values[i];
        const float before = values[i - 1];
        const float after = values[i + 1];
        // Besides beating both neighbours, a peak must clear the higher one by a tenth of the
        // maximum. In {0, 5, 4.8, 0} the 5 stands out by 0.2 where 0.5 is needed, so nothing is
        // reported; flat tops fail as well.
        if (v > before && v > after && v - std::fmax(before, after) >= 0.1f * m) peaks.push_back({i + lag_offset, v});
    }
    stable_sort_by(peaks, [](const AutocorrelationPeak& a, const AutocorrelationPeak& b) { return a.value > b.value; });
    return peaks;
}

Expected<std::vector<BpmCandidate>> estimate_bpm_from_autocorrelation(std::span<const std::uint64_t> onsets,
                                                                      std::uint32_t sample_rate,
                                                                      std::uint64_t hop_size, float min_bpm,
                                                                      float max_bpm) {
    if (onsets.empty()) return fail(AnalysisError::invalid_input("Empty onset list"));
    if (sample_rate == 0) return fail(AnalysisError::invalid_input("Invalid sample rate: 0"));
    if (hop_size == 0) return fail(AnalysisError::invalid_input("Invalid hop size: 0"));
    if (auto ok = check_legacy_bpm_range(min_bpm, max_bpm); !ok) return fail(ok.error());
    if (onsets.size() == 1) return std::vector<BpmCandidate>{};

    // The grid reaches to the hop of the latest onset, found by a scan because the input need not
    // be sorted.
    const std::uint64_t n = *std::max_element(onsets.begin(), onsets.end()) / hop_size + 1;
    if (n < 2) return fail(AnalysisError::processing("Signal too short for autocorrelation"));

    // Zero extension to at least 2n makes the circular correlation a linear one.
    const std::size_t length = std::bit_ceil(2 * n);
    auto forward = fft_core::plan_complex(length, fft_core::Direction::forward);
    if (!forward) return fail(AnalysisError::processing(forward.error().message()));
    auto inverse = fft_core::plan_complex(length, fft_core::Direction::inverse);
    if (!inverse) return fail(AnalysisError::processing(inverse.error().message()));
    fft_core::ComplexBuffer signal = forward->make_buffer();
    // Onsets that fall in the same hop set the same cell, so duplicates do not add weight.
    for (std::uint64_t p : onsets) signal[p / hop_size] = {1.0f, 0.0f};
    fft_core::ComplexBuffer spectrum = forward->make_buffer();
    if (auto done = forward->execute(signal, spectrum); !done) return fail(AnalysisError::processing(done.error().message()));
    // Replacing the bins by their squared magnitude makes the inverse transform yield the
    // autocorrelation.
    for (auto& bin : spectrum) {
        const float re = bin.real();
        const float im = bin.imag();
        bin = {re * re + im * im, 0.0f};
    }
    if (auto done = inverse->execute(spectrum, signal); !done) return fail(AnalysisError::processing(done.error().message()));
    const float scale = static_cast<float>(length);
    std::vector<float> r(n);
    float largest = 0.0f;
    for (std::uint64_t k = 0; k < n; ++k) {
        // A grid of zeros and ones cannot correlate negatively, so values below zero are rounding
        // noise and are clamped.
        r[k] = std::fmax(signal[k].real() / scale, 0.0f);
        if (r[k] > largest) largest = r[k];
    }

    const float per_minute = static_cast<float>(sample_rate) * 60.0f;
    const float hop = static_cast<float>(hop_size);
    // Fast tempos mean short lags, so max_bpm sets the lower bound. At 44100 Hz, hop 512 and 60 to
    // 180 BPM the quotients 28.7 and 86.1 give lags 29 to 86.
    const std::uint64_t min_lag = saturating_u64(std::ceil(per_minute / (max_bpm * hop)));
    const std::uint64_t max_lag = saturating_u64(std::floor(per_minute / (min_bpm * hop)));
    // This also keeps the slice below inside r, which holds n values.
    if (min_lag >= max_lag || max_lag >= n) return std::vector<BpmCandidate>{};

    std::vector<BpmCandidate> out;
    const auto slice = std::span<const float>(r).subspan(min_lag, max_lag - min_lag + 1);
    for (const AutocorrelationPeak& peak : find_autocorrelation_peaks(slice, min_lag)) {
        const float bpm = per_minute / (static_cast<float>(peak.lag) * hop);
        if (bpm < min_bpm || bpm > max_bpm) continue;
        // The maximum is taken over the whole curve, including lag zero, so confidence is a share
        // of the overall strength and not of the best tempo peak.
        out.push_back({bpm, largest > 1e-10f ? std::fmin(peak.value / largest, 1.0f) : 0.0f});
    }
    stable_sort_by(out, [](const BpmCandidate& a, const BpmCandidate& b) { return a.confidence > b.confidence; });
    return out;
}

}  // namespace velmora_dsp::features::period::autocorrelation
