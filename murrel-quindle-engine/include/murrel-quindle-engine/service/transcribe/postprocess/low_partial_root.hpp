#pragma once

#include <cstdint>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// In the mix, a note of 80 ms or more read at a partial of a lower bass note moves down to it
// (not under `lowest`), judged in a window fine enough to part a low fifth (90 ms, 50 ms in):
// a fifth down where the fundamental a fifth below stands over 17 dB above the read pitch's; a
// twelfth down (19 semitones) where the fundamental 19 below stands within 9 dB of the read
// pitch and its octave (the lower note's 2nd harmonic) within 6.5 dB, the read pitch's own
// octave not over it (a bright string's 2nd harmonic, not a low note's 6th). Either only where the
// octave below (the octave steps' case) stands 4 dB under that fifth below, and no note at
// either lower pitch sounds: the FM synth basses whose fundamental the patch plays weak and
// whose spectrum the network reads at its 3rd harmonic (or an octave pop at 1.5 times its
// fundamental). Notes keep their order.
std::vector<domain::note::TimedNote> move_down_to_low_partial_root(std::vector<domain::note::TimedNote> notes,
                                                                   const pcm_core::AudioBuffer& mix, std::uint8_t lowest);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
