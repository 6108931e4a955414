#pragma once

#include <vector>

#include "velmora-dsp/features/period/estimate.hpp"

namespace velmora_dsp::features::period::candidate_filter {

// 60 to 180 BPM, bounds included.
bool in_reasonable_range(float bpm) noexcept;

// Octave-corrects the autocorrelation candidates against the best comb candidates, clusters both
// lists, boosts agreement and the reasonable range, and ranks the clusters.
std::vector<BpmEstimate> merge_bpm_candidates(std::vector<BpmCandidate> autocorrelation,
                                              std::vector<BpmCandidate> comb, float octave_tolerance_cents);

// The ranking order of the merge: not transitive, so only our insertion/merge sort reproduces it.
bool ranks_before(const BpmEstimate& e, const BpmEstimate& f) noexcept;

}  // namespace velmora_dsp::features::period::candidate_filter
