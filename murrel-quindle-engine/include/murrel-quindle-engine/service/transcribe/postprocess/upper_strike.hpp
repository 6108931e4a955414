#pragma once

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Whether the string sounds struck at the upper harmonics of `pitch` near `start` (in the mix),
// read within 30 ms: its harmonics 3 to 8 rise at least `least_rise` (natural log over 10 ms), or
// its fundamental leaps 9 dB in 10 ms, or its two lowest harmonics rise less than 4 dB, or the
// upper ones rise at least half as much as they do. A pick or a finger on the string excites its
// whole series at once; a kick or floor toms ringing on a held note lift the fundamental and the
// 2nd harmonic and leave the upper ones as they were.
bool upper_harmonics_struck(HarmonicEnergy& energy, double start, int pitch, float least_rise);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
