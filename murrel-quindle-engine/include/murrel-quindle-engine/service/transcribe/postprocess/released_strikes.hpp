#pragma once

#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Splits a note where its string fell silent and was struck again while the network heard the
// note going on: on slapped and ghosted lines the onset output of such a strike often stays far
// under what starts a note (0.2-0.45), though the audio shows it plainly. Read every 10 ms at
// the pitch's lowest three harmonics: the level had fallen 10 dB under the note's own (its
// loudest in its first 80 ms), comes back 9 dB within 20 ms to within 12 dB of it, and 40 ms on
// is not 6 dB under where it came back to; where the network heard an onset of the pitch there
// (0.3 within 30 ms, given the activations), to within 24 dB of it (a quiet ghost slapped after
// the release). A soft note after the string fell 20 dB quiet may build up more slowly: 8 dB
// within 40 ms, to within 24 dB of the note's own, where the network heard its onset. The split
// lands on the steepest rise there; each
// part lasts 60 ms or more. For the bass alone only: in the mix a kick on a fast-dying slapped
// note lifts it back as much. Notes are in start order and stay so.
std::vector<domain::note::TimedNote> split_released_strikes(
    std::vector<domain::note::TimedNote> notes, const pcm_core::AudioBuffer& audio,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations* activations = nullptr);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
