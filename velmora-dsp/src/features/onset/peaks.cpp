/*
 * Peak picking and input checks shared by the onset detectors. A series of frame values becomes a
 * flux of rises, a percentile of that flux sets the threshold, and the peaks come back as
 * ascending frame indices without duplicates. A separate step turns frame indices into sample
 * positions.
 */
#include "velmora-dsp/features/onset/peaks.hpp"

#include <algorithm>
#include <cmath>

#include "velmora-dsp/stable_sort.hpp"
#include "velmora-dsp/text.hpp"

namespace velmora_dsp::features::onset {

// f[k] is the rise from frame k to k + 1, so a peak there is reported as k + 1. Strict on the left
// and loose on the right, the test reports a flat top once, at its start: {0, 5, 5, 0} with t = 1
// gives only 2.
std::vector<std::uint64_t> pick_flux_peaks(std::span<const float> f, float t) {
    std::vector<std::uint64_t> out;
    const std::size_t n = f.size();
    for (std::size_t k = 1; k + 1 < n; ++k) {
        if (f[k] >= f[k + 1] && f[k] > f[k - 1] && f[k] > t) out.push_back(k + 1);
    }
    // The ends have a single neighbour to beat. They are appended after the interior peaks, so the
    // list needs sorting; a flux of one value yields no peak.
    if (n >= 2) {
        if (f[0] > t && f[0] >= f[1]) out.push_back(1);
        if (f[n - 1] > t && f[n - 1] > f[n - 2]) out.push_back(n);
    }
    stable_sort_by(out, [](std::uint64_t a, std::uint64_t b) { return a < b; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

float percentile_threshold(std::span<const float> flux, float percentile) {
    if (flux.empty()) return 0.0f;
    std::vector<float> sorted(flux.begin(), flux.end());
    stable_sort_by(sorted, [](float a, float b) { return a < b; });
    // Ten values at 0.8 select index 8, the ninth smallest. A percentile of 1 would point past the
    // end and is clamped to the maximum, which no peak can strictly exceed.
    const float pos = static_cast<float>(sorted.size()) * percentile;
    std::size_t index = 0;
    // The test keeps a negative or NaN position away from the integer conversion.
    if (pos > 0.0f) index = static_cast<std::size_t>(std::floor(pos));
    return sorted[std::min(index, sorted.size() - 1)];
}

std::vector<std::uint64_t> rising_value_onsets(std::span<const float> values, float threshold_percentile) {
    if (values.size() < 2) return {};
    std::vector<float> flux(values.size() - 1);
    // Falls count as zero but stay in the flux, so they pull the percentile threshold down.
    for (std::size_t j = 1; j < values.size(); ++j) flux[j - 1] = std::fmax(values[j] - values[j - 1], 0.0f);
    return pick_flux_peaks(flux, percentile_threshold(flux, threshold_percentile));
}

std::vector<std::uint64_t> onset_positions_from_frames(std::span<const std::uint64_t> frames, std::uint64_t hop_size,
                                                       std::uint64_t sample_count) {
    std::vector<std::uint64_t> out;
    out.reserve(frames.size());
    for (std::uint64_t f : frames) {
        std::uint64_t position = 0;
        // A wrapped product could land below sample_count and pass for a real position, so an
        // overflowing frame is dropped.
        if (__builtin_mul_overflow(f, hop_size, &position)) continue;
        if (position < sample_count) out.push_back(position);
    }
    stable_sort_by(out, [](std::uint64_t a, std::uint64_t b) { return a < b; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Expected<void> check_threshold_percentile(float p) {
    // Written as a negation so that NaN is refused too.
    if (!(p >= 0.0f && p <= 1.0f)) {
        return fail(AnalysisError::invalid_input("Threshold percentile must be in [0, 1], got " + text::plain(p)));
    }
    return {};
}

// Returns the common bin count. Frame 0 is the reference and must not be empty, so on success no
// frame is.
Expected<std::uint64_t> check_frame_lengths(std::span<const std::vector<float>> frames) {
    if (frames.empty() || frames[0].empty()) return fail(AnalysisError::invalid_input("Empty magnitude frames"));
    const std::size_t bins = frames[0].size();
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].size() != bins) {
            return fail(AnalysisError::invalid_input(
                "Inconsistent frame lengths: frame 0 has " + std::to_string(bins) + " bins, frame " +
                std::to_string(i) + " has " + std::to_string(frames[i].size()) + " bins"));
        }
    }
    return bins;
}

}  // namespace velmora_dsp::features::onset
