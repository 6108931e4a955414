#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/config.hpp"
#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/key/detector.hpp"

namespace velmora_dsp::features::key::stage {

struct KeyStageOutcome {
    DetectedKey key{};
    float confidence = 0.0f;
    float clarity = 0.0f;
};

// Arguments of the parallel-mode check.
struct ModeCheck {
    float margin = 0.0f;
    float switch_ratio = 0.0f;
    bool leading_tone_bonus = false;
    float leading_tone_weight = 0.2f;
};

// Starts of the windows of the windowed vote over n frames: 0, step, 2 x step, ... while the
// window fits, with step = min(length, hop).
std::vector<std::uint64_t> vote_window_starts(std::uint64_t n, std::uint64_t length, std::uint64_t hop);

// 1 for one active pitch class, 0 for a flat frame.
float chroma_tonality(std::span<const float> frame);

Expected<KeyDetectionResult> detect_key_with_mode_check(ChromaFrames frames, const templates::KeyTemplates& templates,
                                                        const FrameWeights& weights, const ModeCheck& check);
Expected<KeyDetectionResult> detect_key_ensemble(ChromaFrames frames, const FrameWeights& weights, float kk_weight,
                                                 float alt_weight);
Expected<KeyDetectionResult> detect_key_multi_scale(ChromaFrames frames, const templates::KeyTemplates& templates,
                                                    const FrameWeights& weights, std::span<const std::uint64_t> lengths,
                                                    std::uint64_t hop, float min_clarity,
                                                    std::optional<std::span<const float>> scale_weights,
                                                    bool mode_check, const ModeCheck& check);

// How well the song's mean chroma fits each key's profile: the Pearson correlation of the
// weighted mean chroma with the 24 templates (key order: Major 0..11, then Minor 0..11), each
// scaled down when the mean chroma is nearly flat, since any tiny ripple on flat chroma can
// correlate with a key. Score sums grow with every chroma value, so they cannot tell a key
// from noise; a correlation can.
struct KeyFit {
    std::array<float, 24> correlation{};
};

KeyFit key_fit(ChromaFrames frames, const FrameWeights& weights, const templates::KeyTemplates& templates);

// Clarity: how well the best-fitting key fits, 0 up to a correlation of 0.6 (what noise, drum
// kits and chromatic clusters reach) and 1 for a perfect fit.
float fit_clarity(const KeyFit& fit);

// Confidence in the chosen key: its own fit on the clarity's scale, lowered by up to a quarter
// when another key fits nearly as well.
float fit_confidence(const KeyFit& fit, DetectedKey chosen);

// The voted key, or the best-fitting key when that fits clearly better.
DetectedKey better_fitting_key(const KeyFit& fit, DetectedKey voted);

// Sharpening, smoothing, trimming, frame weighting and the configured detection strategy.
Expected<KeyStageOutcome> run_key_stage(std::vector<std::vector<float>> frames, std::vector<float> energies,
                                        const AnalysisConfig& config);

}  // namespace velmora_dsp::features::key::stage
