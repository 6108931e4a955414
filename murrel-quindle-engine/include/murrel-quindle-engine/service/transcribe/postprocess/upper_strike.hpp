#pragma once

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Whether the string sounds struck at the upper harmonics of `pitch` near `start` (in the mix):
// the energy at its harmonics 3 to 8 rises at least `least_rise` (natural log over 10 ms) within
// 30 ms, or its fundamental leaps 9 dB in 10 ms there. A pick or a finger on the string excites
// its whole series at once; a kick or a floor tom under a held note lifts the fundamental and the
// 2nd harmonic a little and leaves the upper ones as they were.
bool upper_harmonics_struck(HarmonicEnergy& energy, double start, int pitch, float least_rise);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
