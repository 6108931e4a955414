#pragma once

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

// What holds a note heard in a full mix at its own pitch when the octave below looks struck:
// there the kick and the keys lift the low fundamental and put onsets on it too, and the note
// before still rings under an octave line's octave.
namespace murrel_quindle_engine::service::transcribe::postprocess::mix_octaves {

// Whether a note the network hears clearly (note output 0.65 and up near its start) stands over
// a lower fundamental that has fallen ~6.5 dB under its own 150 ms in: what struck there was a
// kick or the note before ringing out, not the lower string, which would sound on.
bool clear_over_faded_lower(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                            HarmonicEnergy& energy, const domain::note::TimedNote& note, int lower);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess::mix_octaves
