#pragma once

#include <array>
#include <span>
#include <vector>

#include "tonality-core/chord/spectral/frame_evidence.hpp"
#include "tonality-core/chord/spectral/records.hpp"

// Song-level adjustments of the candidate scores; neither reorders nor resizes a list.
namespace tonality_core::chord::spectral {

// Chords the song plays confidently gain up to 0.08 everywhere in the song.
void song_chord_prior(std::span<const FrameEvidence> frames, std::span<std::vector<ChordCandidate>> lists);

// Mixes in the class probabilities of the activation frames overlapping [start, end];
// `activations` must be in time order.
void fuse_chord_activations(float start, float end, std::vector<ChordCandidate>& list,
                            std::span<const ChordActivation> activations, const std::array<float, 12>& chroma);

}  // namespace tonality_core::chord::spectral
