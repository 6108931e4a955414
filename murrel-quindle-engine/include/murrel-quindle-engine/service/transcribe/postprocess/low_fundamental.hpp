#pragma once

#include <cstdint>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// In the mix, a note of 150 ms or more that the network hears unsure (note output under 0.45
// over its first 150 ms) moves an octave down (not under `lowest`) where the audio's fundamental
// there is struck with it (11 dB in 10 ms within 40 ms of its start, out of sound 10 dB quieter
// than 60 ms in) and, from 60 to 200 ms in, stands on average within ~2 dB of the heard pitch's
// own fundamental or over it, falling less than 6 dB (a kick dies sooner), with no note of that
// lower pitch sounding: a synth bass whose low fundamental the network barely hears under the
// octave. Notes keep their order.
std::vector<domain::note::TimedNote> move_down_to_struck_fundamental(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, HarmonicEnergy& energy,
    std::uint8_t lowest);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
