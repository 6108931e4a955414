#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bpm-core/tempo.hpp"

namespace bpm_core::velmora::grid::algorithm {

// Beats every 60 / bpm seconds from 0 to the end of the track.
std::vector<BeatGridEntry> uniform_beat_grid(std::uint64_t frame_count, std::uint32_t sample_rate, float bpm,
                                             float confidence);

// 1 minus the mean relative deviation of the gaps from the expected interval.
float grid_regularity(std::span<const BeatGridEntry> beats, float expected_interval);

struct SanitizedGrid {
    std::vector<BeatGridEntry> beats;
    std::string grid_label;
    std::optional<std::string> grid_correction;
    float beat_interval = 0.0f;
    float first_beat = 0.0f;
    float regularity = 0.0f;
    bool grid_modified = false;
    bool strictly_increasing = true;
};

// A tempo outside `range` taken by octaves towards it (and clamped when the range is narrower
// than an octave), with the beats: halving keeps the beats of the downbeats' parity (the first
// of each pair when there are no downbeats), doubling adds one between each two. The beats'
// confidences and the downbeats are kept.
struct FoldedTempo {
    float bpm = 0.0f;
    std::vector<BeatGridEntry> beats;
};
FoldedTempo fold_into_range(float bpm, std::vector<BeatGridEntry> beats, std::span<const float> downbeats, BpmRange range);

// Drops invalid and too close beats, or regenerates a uniform grid when the beats cannot be used.
SanitizedGrid sanitize_beat_grid(const std::vector<BeatGridEntry>& grid, std::uint64_t frame_count,
                                 std::uint32_t sample_rate, float bpm, float confidence, bool corrected);

}  // namespace bpm_core::velmora::grid::algorithm
