#pragma once

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Whether a rise at a held note's fundamental near `start` is a drum lifting the ringing string
// (in the mix) rather than the string struck again: the string was not released before it (its
// level at the lowest three harmonics 2.5 dB or less under its usual one), its harmonics 3-6
// rise less than 5 dB in 10 ms within 30 ms (11 dB where the network heard one note there,
// `heard_whole`), and the fundamental's level in the 60 ms from `start` stands 2 dB over where
// it settles 60-160 ms on. A kick under a held root lifts the fundamental and lets it fall back
// to the string's own level; a string struck again sounds at all its harmonics and on at its new
// level.
bool drum_lift_falls_back(HarmonicEnergy& energy, double start, int pitch, bool heard_whole = false);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
