#pragma once

#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Joins a note to the note of its pitch just before it (within 90 ms of that note's end) where
// the held string rang on through the sound the note was read from (in the mix): followed from
// the held note, its harmonics keep their phase after it (`StringPhase`: a mean cosine of the
// phase error of 0.8 or more over at least three harmonics) and their energy does not rise 4 dB;
// and nothing says the string was struck: the network's onset at the pitch stays under a sure one
// (0.75 within 40 ms), the string was not let go (its lowest harmonics fall less than 6 dB under
// their usual level, as `release_depth` reads it, and where they fell 2 dB they do not stand
// higher after than before), its harmonics 3-8 rise less than 5 dB in 10 ms within 30 ms, and its
// fundamental does not come back 15 dB within 60 ms from its lowest around the note's start.
// Where the harmonics 3-8 fell less than 2 dB under their usual level (or 4 dB with the phase held
// to 0.85), the onset stays under a clear one (0.7), the lowest harmonics fell less than 9 dB (and
// where they fell 2 dB, they do not stand higher after) and the energy does not rise 1.3 dB, two
// harmonics in phase are enough and the other checks of the lowest harmonics are left out: the
// kick and floor toms swell and cancel those with every hit.
// Busy drums between a held root's hits lift its level so that a hit reads as a release and a new
// attack; a string struck again starts a new phase. Notes are in start order and stay so.
std::vector<domain::note::TimedNote> join_ringing_repeats(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
    const pcm_core::AudioBuffer& audio);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
