#pragma once

#include <optional>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

// Evidence for and against moving a note heard an octave or two above the bass note played.
// In a full mix the kick and the keys lift the low fundamental and put onsets on it too, and the
// note before still rings under an octave line's octave; a low string may be heard mostly at
// its fourth harmonic, in the mix and alone.
namespace murrel_quindle_engine::service::transcribe::postprocess::octave_evidence {

// Whether a note the network hears clearly (note output 0.65 and up near its start) stands over
// a lower fundamental that has fallen ~6.5 dB under its own 150 ms in: what struck there was a
// kick or the note before ringing out, not the lower string, which would sound on.
bool clear_over_faded_lower(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                            HarmonicEnergy& energy, const domain::note::TimedNote& note, int lower);

// Two octaves below the note (not under `lowest`) where the network hears an onset there (0.3
// and up from 50 ms before the start to 80 ms after it) and the audio's fundamental there, 60
// ms in or 150 ms in (a slowly building synth), lies within ~2 dB of the note's own or over
// it: a low string the network hears at its
// fourth harmonic (an FM or acoustic bass on E1 to A1 read two octaves up), which the search an
// octave below would otherwise land on its second harmonic.
std::optional<int> struck_two_below(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                                    HarmonicEnergy& energy, const domain::note::TimedNote& note, int lowest);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess::octave_evidence
