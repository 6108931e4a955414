#pragma once

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Whether a note the octave decisions moved down onto the pitch of `held`, the note before, which
// the decoder let go 50 to 750 ms earlier, is that string still ringing: no sure onset of the
// pitch and no release there (its lowest harmonics at most 2 dB under their level after the
// start). In the mix the keys' chord tone or a kick heard over a long root lifts its octave in
// the network's output after the root's own output fell under the frame threshold.
bool rings_on_after_held(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                         HarmonicEnergy& energy, const domain::note::TimedNote& note, const domain::note::TimedNote& held);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
