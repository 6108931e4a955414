#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::key {

enum class Mode : std::uint8_t { Major = 0, Minor = 1 };

// One of the 24 keys; the tonic is a pitch class, 0 = C.
struct DetectedKey {
    Mode mode = Mode::Major;
    std::uint32_t tonic = 0;

    static DetectedKey major(std::uint32_t t) { return {Mode::Major, t}; }
    static DetectedKey minor(std::uint32_t t) { return {Mode::Minor, t}; }
    friend bool operator==(const DetectedKey&, const DetectedKey&) = default;
};

struct KeyScore {
    DetectedKey key;
    float score = 0.0f;
};

struct KeyDetectionResult {
    DetectedKey key;
    float confidence = 0.0f;
    std::vector<KeyScore> scores;    // all 24, highest first
    std::vector<KeyScore> top_keys;  // the first three of scores
};

using ChromaFrames = std::span<const std::vector<float>>;
using FrameWeights = std::optional<std::span<const float>>;

// The 24 keys in their fixed order: Major(0..11), then Minor(0..11).
std::vector<KeyScore> zero_key_scores();

// Index of a key in that order.
std::size_t key_index(DetectedKey key);

}  // namespace velmora_dsp::features::key

namespace velmora_dsp::features::key::templates {

using Template = std::array<float, 12>;

struct KeyTemplates {
    std::array<Template, 12> major;
    std::array<Template, 12> minor;
};

// false: the Krumhansl-Kessler probe-tone profiles; true: the second profile set.
KeyTemplates build_key_templates(bool second_profiles);

// Sum over the frames of frame . template (weighted by positive frame weights when given).
float template_score(ChromaFrames frames, const FrameWeights& weights, std::span<const float> key_template);

}  // namespace velmora_dsp::features::key::templates

namespace velmora_dsp::features::key::detector {

Expected<KeyDetectionResult> detect_key(ChromaFrames frames, const templates::KeyTemplates& templates,
                                        const FrameWeights& weights);

// Key, confidence (s1 - s2) / s1 and the first three of an already sorted score list.
KeyDetectionResult result_from_sorted(std::vector<KeyScore> sorted);

// Sorts highest first, keeping the order of equal scores.
void sort_scores(std::vector<KeyScore>& scores);

}  // namespace velmora_dsp::features::key::detector

namespace velmora_dsp::features::key::key_clarity {

// How far the best score stands above the mean of the ranking, relative to its spread.
float compute_key_clarity(std::span<const KeyScore> scores);

}  // namespace velmora_dsp::features::key::key_clarity
