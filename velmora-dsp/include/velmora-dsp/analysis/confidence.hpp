#pragma once

#include <vector>

#include "velmora-dsp/analyze.hpp"

namespace velmora_dsp::analysis::confidence {

struct ConfidenceScores {
    std::vector<AnalysisFlag> flags;
    float bpm_confidence = 0.0f;
    float key_confidence = 0.0f;
    float grid_stability = 0.0f;
    float overall = 0.0f;
};

// A summary of how far the parts of a result can be trusted.
ConfidenceScores compute_confidence_scores(const AnalysisResult& result);

}  // namespace velmora_dsp::analysis::confidence
