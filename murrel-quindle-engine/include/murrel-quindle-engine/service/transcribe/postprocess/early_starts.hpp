#pragma once

#include <vector>

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Starts a note at its own attack where the network heard it 40-150 ms early (in the mix its
// onset at a new pitch often fires as the note before is let go, before the string is struck).
// Read at the pitch's lowest three harmonics: a rise of 6 dB in 10 ms 40-150 ms after the start,
// the level from the start to 20 ms before that rise at least 7 dB under its lowest 20-60 ms
// after it and under its level 100 ms after it (the pitch was not sounding yet, and a kick's lift
// would have died), the note going on 60 ms or more past the rise, and no kick's thump
// explaining the rise. Notes stay in start order.
void start_early_heard_notes_at_attack(std::vector<pitch_core::transcription::basic_pitch::NoteEvent>& notes,
                                       HarmonicEnergy& energy);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
