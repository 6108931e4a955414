#pragma once

#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Starts a note at its own attack where the network heard it 120-420 ms late: some sounds (an
// FM synth bass above all) reach the network's ear at their low pitch only once they have rung a
// while, first heard, if at all, at their harmonics. Read at the note's fundamental: the attack is
// a rise of 11 dB in 10 ms out of sound 10 dB quieter than the note where the network started it,
// after which the level never falls 6 dB under the note's until that start, where the note is not
// struck (no rise of 6 dB); the network hears an onset there (0.35) at the pitch or up to two
// octaves above it, and, over the next 100 ms, the pitch or its harmonics unsure (0.2 to 0.7:
// heard clearly, an octave is a note of its own) and at least as well as any other pitch in
// those two octaves. A note at or under the pitch bounds the search at its
// end, any other at 50 ms after its start, except a note at one of the pitch's harmonics that
// sounds on past the late start (the note heard early; an octave line's octave ends where its
// root begins). Notes stay in start order.
void start_late_heard_notes(std::vector<pitch_core::transcription::basic_pitch::NoteEvent>& notes,
                            HarmonicEnergy& energy,
                            const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
