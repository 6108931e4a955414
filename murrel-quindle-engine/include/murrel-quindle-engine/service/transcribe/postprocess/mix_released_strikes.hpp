#pragma once

#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// In the mix: splits a note where its string was let go and struck again while the network
// heard the note going on (eighths and sixteenths of one pitch played short, the gap between
// them 20-80 ms: the network holds the pitch through the gap and its onset there is too weak
// or the repeat too short for the decoder). Read every 10 ms at the pitch's lowest three
// harmonics: the level 30-60 ms before stands 7 dB over its lowest in the 20 ms before (the
// gap) and comes back 6 dB within 10 ms. The split needs the release and the strike plain,
// as a drum on a held or dying note does not show them: the level had fallen 8.7 dB under its
// usual one (`release_depth`), the note's harmonics 1-8 rise 6.5 dB in 10 ms within 30 ms, its
// upper harmonics are struck with them (`upper_harmonics_struck`, 3 dB) and 40 ms on its
// harmonics 3-8 stand 6 dB over the gap (a kick in the gap leaps at the fundamental and its
// click lifts every frequency only for a moment), and neither a kick's thump, a drum lifting
// the string nor a drum between its harmonics explains the rise. A drum ringing with a broad
// band in the gap itself is not told apart. A quiet strike (a ghost, a repeat played softly)
// whose level falls 3 dB and comes back 2 dB splits too where it leaves at most 400 ms of the
// note: after a 6 dB release, harmonics 1-8 up 4 dB in 10 ms, the network's onset of the pitch
// 0.3 or more within 40 ms, the same hold of the upper harmonics and no kick or drum between the
// harmonics. Such a strike of a note's pitch in the gap after it (from 30 ms before its end to
// 40 ms before the next note; a ghost after its root whose note the network heard too short for
// the decoder) where the network's onset peaks at 0.4 or more and its note output reaches 0.2
// comes in as a note of its own, up to where that output fades or the next note starts. The
// split lands on the steepest rise; the part before lasts 60 ms or more, the new part 40 ms or
// more. Notes are in start order and stay so.
std::vector<domain::note::TimedNote> split_released_strikes_in_mix(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, const pcm_core::AudioBuffer& mix);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
