#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::beat_tracking::tempo_variation {

// One window of beats; variable when its beat intervals vary by more than 15 %.
struct TempoSegment {
    float start = 0.0f;
    float end = 0.0f;
    bool is_variable = false;

    friend bool operator==(const TempoSegment&, const TempoSegment&) = default;
};

// Overlapping windows of 4 to 8 s (half a window apart) over ascending beat times; never empty.
Expected<std::vector<TempoSegment>> detect_tempo_variation(std::span<const float> beats, float nominal_bpm);

}  // namespace velmora_dsp::features::beat_tracking::tempo_variation

namespace velmora_dsp::features::beat_tracking::bayesian {

// The running tempo of the re-tracking, seeded with the grid's BPM.
struct BayesianTempoTracker {
    float current_bpm = 0.0f;
};

// Re-estimates the tempo of a window from its onsets (within 5 BPM of the current one, 60 to 180
// BPM); on error the tracker is left unchanged.
Expected<float> bayesian_tempo_update(BayesianTempoTracker& tracker, std::span<const float> onsets);

}  // namespace velmora_dsp::features::beat_tracking::bayesian

namespace velmora_dsp::features::beat_tracking::time_signature {

enum class TimeSignature : std::uint8_t { FourFour, ThreeFour, SixEight };

std::uint32_t beats_per_bar(TimeSignature signature) noexcept;
std::string_view display(TimeSignature signature) noexcept;

// 4/4, 3/4 or 6/8 from the periodicity of the beat intervals.
Expected<TimeSignature> detect_time_signature(std::span<const float> beats, float bpm);

}  // namespace velmora_dsp::features::beat_tracking::time_signature

namespace velmora_dsp::features::beat_tracking {

// Differences of consecutive times that are greater than 0.
std::vector<float> positive_intervals(std::span<const float> times);

// Bar starts: the first beat, then each beat within a tenth of a bar of the next bar line.
Expected<std::vector<float>> detect_downbeats(std::span<const float> beats, float bpm,
                                              time_signature::TimeSignature signature);

// 1 / (1 + coefficient of variation of the positive beat intervals); 0 without intervals.
Expected<float> compute_grid_stability(std::span<const float> beats, float bpm);

}  // namespace velmora_dsp::features::beat_tracking
