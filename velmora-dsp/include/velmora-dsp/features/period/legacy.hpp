#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velmora-dsp/config.hpp"
#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/period/estimate.hpp"

namespace velmora_dsp::features::period {

// Confidence weighting of the merged legacy estimates by tempo range.
struct LegacyGuardrails {
    float preferred_min_bpm = 72.0f;
    float preferred_max_bpm = 168.0f;
    float soft_min_bpm = 60.0f;
    float soft_max_bpm = 210.0f;
    float preferred_multiplier = 1.3f;
    float soft_multiplier = 0.7f;
    float outside_multiplier = 0.01f;
};

// The record the analysis passes when enable_legacy_guardrails is set, else none.
std::optional<LegacyGuardrails> legacy_guardrails_from_config(const AnalysisConfig& config);

// The legacy tempo from onset positions: autocorrelation and comb filter, merged; none when no
// candidate survives.
Expected<std::optional<BpmEstimate>> estimate_bpm(std::span<const std::uint64_t> onsets, std::uint32_t sample_rate,
                                                  std::uint64_t hop_size, float min_bpm, float max_bpm,
                                                  float bpm_resolution,
                                                  const std::optional<LegacyGuardrails>& guardrails);

// Steps after the two estimators: preferred autocorrelation tempo, merge, guardrail weighting and
// promotion of the estimate that matches the preferred tempo.
std::optional<BpmEstimate> select_legacy_estimate(std::vector<BpmCandidate> autocorrelation,
                                                  std::vector<BpmCandidate> comb,
                                                  const std::optional<LegacyGuardrails>& guardrails);

}  // namespace velmora_dsp::features::period
