#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pcm-core/audio_buffer.hpp"

namespace bpm_core {

struct BeatGridEntry {
    std::uint64_t index = 0;
    float time = 0.0f;  // seconds from the start of the track
    float confidence = 0.0f;

    friend bool operator==(const BeatGridEntry&, const BeatGridEntry&) = default;
};

struct TempoCandidate {
    std::string source;
    std::string reason;
    float bpm = 0.0f;
    float weight = 0.0f;
    bool selected = false;

    friend bool operator==(const TempoCandidate&, const TempoCandidate&) = default;
};

struct TempoAnalysis {
    std::vector<BeatGridEntry> beats;
    std::vector<float> downbeats;  // seconds from the start of the track, ascending
    std::string method = "velmora-dsp";
    std::vector<TempoCandidate> candidates;
    std::string grid_label;
    std::optional<std::string> grid_correction;
    float beat_interval = 0.0f;
    float first_beat = 0.0f;
    float regularity = 0.0f;
    bool grid_modified = false;
    bool strictly_increasing = true;
    float bpm = 0.0f;
    float confidence = 0.0f;
};

struct BpmRange {
    float min = 0.0f;
    float max = 0.0f;
};

// Tempo, ranked candidates and a sanitized beat grid of a decoded song.
std::expected<TempoAnalysis, std::string> analyze_tempo(const pcm_core::AudioBuffer& audio, BpmRange range);
// The same on a song the caller hands over: it is downmixed in place, never copied.
std::expected<TempoAnalysis, std::string> analyze_tempo(pcm_core::AudioBuffer&& audio, BpmRange range);

// Beat-to-beat windows, or windows of at least 0.5 s when there is no usable grid.
std::vector<std::pair<float, float>> beat_intervals(const std::optional<TempoAnalysis>& tempo, float duration,
                                                    float window);

}  // namespace bpm_core
