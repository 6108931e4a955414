#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tonality-core/chord/spectral/frame_evidence.hpp"
#include "tonality-core/chord/spectral/records.hpp"
#include "tonality-core/key/key_segments.hpp"

// Scoring of the 252 root and quality readings of one frame.
namespace tonality_core::chord::spectral {

struct TemplateTone {
    std::uint64_t semitone = 0;
    float weight = 0.0f;
};

// The weighted tones of a quality (none for NoChord), in the order their sums are formed.
std::span<const TemplateTone> template_tones(TemplateQuality quality) noexcept;

struct TemplateMatch {
    std::uint64_t root = 0;
    TemplateQuality quality = TemplateQuality::Major;
    float score = 0.0f;
};

// clamp(0.42 × confidence_scale, 0.035, 0.16).
float confidence_temperature(const ChordAnalysisConfig& config) noexcept;

float candidate_score(const FrameEvidence& frame, std::uint8_t root, TemplateQuality quality,
                      const ChordAnalysisConfig& config);

// 252 chord candidates, best first, then the no-chord candidate; or the no-chord candidate
// alone for a quiet, sparse or single-note frame.
std::vector<ChordCandidate> frame_chord_candidates(const FrameEvidence& frame, const ChordAnalysisConfig& config,
                                                   std::span<const key::KeySegment> keys);

float margin_confidence(float score, float rival, float temperature) noexcept;

float key_degree_bonus(std::uint8_t root, TemplateQuality quality, const key::KeySegment& key) noexcept;

// Largest chroma value, at least 0, NaN passed over.
float chroma_peak(const std::array<float, 12>& chroma) noexcept;

}  // namespace tonality_core::chord::spectral
