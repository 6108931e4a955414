#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velmora-dsp/config.hpp"
#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/beat_tracking/beat_grid.hpp"
#include "velmora-dsp/features/key/detector.hpp"
#include "velmora-dsp/features/period/estimate.hpp"

namespace velmora_dsp {

using features::key::DetectedKey;
using features::period::TempogramCandidate;

enum class AnalysisFlag : std::uint8_t { LowBpmConfidence = 0, WeakTonality = 1, UnstableBeatGrid = 2 };

struct AnalysisMetadata {
    float duration_seconds = 0.0f;  // of the trimmed track
    std::uint32_t sample_rate = 0;
    float processing_time_ms = 0.0f;
    std::string algorithm_version = "0.1.0-alpha";
    std::vector<std::string> methods{"energy_flux", "chroma_extraction", "key_detection"};
    std::vector<AnalysisFlag> flags;
    std::vector<std::string> warnings;
    float onset_presence = 0.0f;
    std::optional<bool> ambiguous;
    std::optional<bool> multi_resolution_used;
    std::optional<bool> low_trap_ambiguous;
    std::optional<bool> percussive_used;
    // Every time of the result counts from this sample of the input, the first that silence
    // trimming kept.
    std::uint64_t trimmed_start_sample = 0;
};

struct AnalysisResult {
    float bpm = 0.0f;
    float bpm_confidence = 0.0f;
    DetectedKey key{};
    float key_confidence = 0.0f;
    float key_clarity = 0.0f;
    BeatGrid beat_grid;
    float grid_stability = 0.0f;
    std::optional<std::vector<TempogramCandidate>> tempogram_candidates;
    AnalysisMetadata metadata;
};

// Tempo, beat grid, key and tempogram candidates of a whole mono track.
Expected<AnalysisResult> velmora_analyze(std::span<const float> samples, std::uint32_t sample_rate,
                                         AnalysisConfig config);

// The same on samples handed over to the analysis, which works on them in place instead of on
// a copy; the result is identical.
Expected<AnalysisResult> velmora_analyze_owned(std::vector<float>&& samples, std::uint32_t sample_rate,
                                         AnalysisConfig config);

}  // namespace velmora_dsp
