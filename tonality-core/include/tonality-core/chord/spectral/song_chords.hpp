#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tonality-core/chord/spectral/frame_evidence.hpp"
#include "tonality-core/chord/spectral/records.hpp"

// The song's chord sequence from its frame evidence: triad and seventh templates scored on the
// chroma, the bass saying which tone is the root, and one Viterbi pass over the whole song with
// a price on every change. "No chord" is reserved for silence and for stretches where nothing
// tonal sounds (a drum kit alone, noise), so music never leaves a gap.
namespace tonality_core::chord::spectral {

// One bass note a transcription found, in seconds.
struct BassNoteEvidence {
    float start = 0.0f;
    float end = 0.0f;
    std::uint8_t pitch_class = 0;
    // How much it counts as the bass line, 0 to 1: a chord instrument's lowest note, high
    // above a bass's register, is often the chord's third or fifth.
    float weight = 1.0f;
};

// The pitch classes of the song's key, once it is known.
using KeyScale = std::array<bool, 12>;

// With `notes` the bass comes from them (a frame between notes keeps the last note's pitch for
// up to a second); without, from each frame's own bass chroma. With `scale` a chord's tones
// outside it cost a little: a bright bass's partials (its fifth harmonic a major third above
// it) then no longer turn a minor chord major, nor a triad a seventh chord outside the key.
std::vector<ChordSegment> decode_song_chords(std::span<const FrameEvidence> frames, float duration,
                                             std::span<const BassNoteEvidence> notes,
                                             const KeyScale* scale = nullptr);

}  // namespace tonality_core::chord::spectral
