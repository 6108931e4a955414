#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "tonality-core/chord/spectral/records.hpp"

namespace tonality_core::chord::spectral {

// Reward for moving from candidate `from` of one frame to candidate `to` of the next:
// staying +0.65, a quality change on one root −0.03, a root change −(d / 6) × 0.026, into or
// out of no-chord −0.08. Roots are taken modulo 12, qualities past NoChord as NoChord.
float chord_transition(const ChordCandidate& from, const ChordCandidate& to) noexcept;

// Viterbi path over the frames' candidate lists (the ranking scores are the emissions):
// one candidate index per frame, or nothing when there are no frames or a list is empty.
// Equal predecessors resolve to the smaller index, equal final scores to the larger one.
std::vector<std::size_t> decode_chord_path(std::span<const std::vector<ChordCandidate>> lists);

// Short bass stretches inside a run of one chord take the bass of their strong neighbours.
// `min_chord_seconds` is the clamped minimum chord duration.
void stabilize_bass(std::vector<ChordSegment>& segments, float min_chord_seconds);

}  // namespace tonality_core::chord::spectral
