#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bpm-core/tempo.hpp"

namespace bpm_core::velmora::candidates::algorithm {

// The tempo of the median gap between loud RMS peaks, 40 to 240 BPM.
std::optional<TempoCandidate> onset_interval_candidate(std::span<const float> samples, std::uint32_t sample_rate);

// Its RMS frames: 1024 samples every 512, while a frame fits.
inline constexpr std::size_t onset_frame = 1024, onset_hop = 512;
// The same from the frames' sums of squares (velmora_dsp::frame_square_sums), taken as the song arrives.
std::optional<TempoCandidate> onset_interval_candidate_from_sums(std::vector<float> square_sums,
                                                                 std::uint32_t sample_rate);

// Appends half and double time when they lie inside the range.
void metrical_alternatives(float bpm, float confidence, BpmRange range, std::vector<TempoCandidate>& candidates);

struct Correction {
    float bpm = 0.0f;
    float confidence = 0.0f;
    bool corrected = false;
};

// Moves to the onset-interval tempo when the analysis found half or double of it.
Correction half_double_correction(float bpm, float confidence, const std::vector<TempoCandidate>& candidates,
                                  BpmRange range);

// Unmarks every candidate and appends the correction as the selected one.
void record_correction(std::vector<TempoCandidate>& candidates, float bpm, float confidence);

}  // namespace bpm_core::velmora::candidates::algorithm
