#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::onset {

// Frame indices whose value rose, from a flux curve f (f[k] is the change from frame k to k + 1):
// interior local maxima above the threshold (first sample of a plateau), plus the two ends,
// ascending and without duplicates.
std::vector<std::uint64_t> pick_flux_peaks(std::span<const float> flux, float threshold);

// Onset frame indices from rises of one value per frame (energy, HFC): rectified differences,
// thresholded at the given percentile and peak-picked.
std::vector<std::uint64_t> rising_value_onsets(std::span<const float> values, float threshold_percentile);

// Frame indices to sample positions (index x hop): positions that overflow or do not lie below
// sample_count are dropped; ascending, without duplicates.
std::vector<std::uint64_t> onset_positions_from_frames(std::span<const std::uint64_t> frames, std::uint64_t hop_size,
                                                       std::uint64_t sample_count);

// The value at index min(floor(n x p), n - 1) of the ascending curve.
float percentile_threshold(std::span<const float> flux, float percentile);

// "Threshold percentile must be in [0, 1], got {}" unless 0 <= p <= 1.
Expected<void> check_threshold_percentile(float percentile);

// Bin count of frame 0, or "Empty magnitude frames" / the inconsistent-lengths error.
Expected<std::uint64_t> check_frame_lengths(std::span<const std::vector<float>> frames);

}  // namespace velmora_dsp::features::onset
