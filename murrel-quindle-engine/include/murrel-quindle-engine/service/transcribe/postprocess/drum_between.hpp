#pragma once

#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Energy read with windows long enough (about 85 ms) to part a low note's harmonics from the
// pitches between them.
inline constexpr double between_window_s = 0.085;

// Whether a rise on a held note at `start` is a drum ringing on the string rather than the
// string struck again (in the mix): the network's onset at the pitch stays under a clear one
// (0.65 within 40 ms), the string was not let go before it (its lowest harmonics fall less than
// 2 dB under their usual level, as `release_depth` reads it), its fundamental does not leap 12 dB
// in 10 ms within 30 ms (a string struck out of its own silence), and from 70 ms before to 60 ms
// after `start` the energy between the note's harmonics (at 1.5, 2.5, ... times its fundamental,
// up to 1.2 kHz) grows at least 5 dB more than the energy on them, and still 4 dB more 100 ms
// after `start` unless the string was not let go at all (1.4 dB: a kick's short body). A string struck again adds its own harmonic series (a slapped string's click
// is over by then); a kick or floor toms add a broad band that fills the gaps between the held
// note's harmonics and rings on. `fine` reads the audio with `between_window_s`
// windows, `energy` as the re-attack checks do.
bool drum_between_harmonics(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                            HarmonicEnergy& energy, HarmonicEnergy& fine, double start, int pitch);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
