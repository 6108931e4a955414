/*
 * Turns an analysis result's raw tempo, key and grid figures into scores between 0 and 1, a
 * blended overall score and a list of flags. Warning texts lower the tempo and key scores, so they
 * must be in the metadata before the call.
 */
#include "velmora-dsp/analysis/confidence.hpp"

#include <algorithm>

namespace velmora_dsp::analysis::confidence {

namespace {

bool any_warning_contains(const AnalysisResult& r, std::initializer_list<const char*> words) {
    for (const auto& w : r.metadata.warnings) {
        for (const char* word : words) {
            if (w.find(word) != std::string::npos) return true;
        }
    }
    return false;
}

}  // namespace

ConfidenceScores compute_confidence_scores(const AnalysisResult& r) {
    ConfidenceScores out;
    float a = 0.0f;
    if (!(r.bpm <= 0.0f)) {
        a = std::clamp(r.bpm_confidence, 0.0f, 1.0f);
        if (any_warning_contains(r, {"BPM"})) a *= 0.7f;
    }
    float k = 0.0f;
    if (r.key_confidence > 0.0f) {
        // A key confidence of 0.8 with clarity 0.3 gives 0.8 * 0.85 = 0.68, and a key warning
        // lowers that to 0.476.
        const float clarity = r.key_clarity < 0.2f ? 0.6f : r.key_clarity < 0.5f ? 0.85f : 1.0f;
        k = std::clamp(r.key_confidence, 0.0f, 1.0f) * clarity;
        if (any_warning_contains(r, {"key", "Key", "tonality"})) k *= 0.7f;
    }
    const float s = std::clamp(r.grid_stability, 0.0f, 1.0f);
    // With a = 0.8, k = 0.5 and s = 0.9 this gives 0.32 + 0.15 + 0.27 = 0.74. With a alone it is
    // 0.48, and stability no longer counts.
    if (a > 0.0f && k > 0.0f) out.overall = std::clamp(0.4f * a + 0.3f * k + 0.3f * s, 0.0f, 1.0f);
    else if (a > 0.0f) out.overall = 0.6f * a;
    else if (k > 0.0f) out.overall = 0.6f * k;
    out.flags = r.metadata.flags;
    if (a < 0.3f) out.flags.push_back(AnalysisFlag::LowBpmConfidence);
    if (k < 0.2f) out.flags.push_back(AnalysisFlag::WeakTonality);
    if (s < 0.3f) out.flags.push_back(AnalysisFlag::UnstableBeatGrid);
    out.bpm_confidence = a;
    out.key_confidence = k;
    out.grid_stability = s;
    return out;
}

}  // namespace velmora_dsp::analysis::confidence
