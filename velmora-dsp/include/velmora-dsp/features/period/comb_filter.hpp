#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/period/estimate.hpp"

namespace velmora_dsp::features::period::comb_filter {

// Scores every BPM of the grid by the share of its beats (anchored at sample 0) that an onset hits.
Expected<std::vector<BpmCandidate>> estimate_bpm_from_comb_filter(std::span<const std::uint64_t> onsets,
                                                                  std::uint32_t sample_rate, float min_bpm,
                                                                  float max_bpm, float bpm_resolution);

}  // namespace velmora_dsp::features::period::comb_filter
