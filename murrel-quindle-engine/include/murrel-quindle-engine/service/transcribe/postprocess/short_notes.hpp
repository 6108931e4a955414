#pragma once

#include <cstdint>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Short notes the decoder dropped, taken back on the bass alone. On some sounds (slapped
// strings above all) the network hears a short note (80-160 ms) with a clear onset but too
// little note activation to reach the decoder's thresholds. A peak of the onset output (0.5
// and up) of a pitch in lowest..highest whose note activation reaches 0.2 becomes a note
// where the audio strikes that pitch up to 120 ms before the peak: the energy at its harmonics,
// and at its fundamental alone, rises about 4 dB within 10 ms. The rise must lie outside every
// note already found and not just before one found of that pitch class (its own attack). A
// pitch a twelfth, an octave or two octaves down whose own harmonics are 2 dB louder than the
// heard pitch's fundamental is the one struck; a pitch heard a semitone off at a gliding attack
// is read where it settles (`settled_pitch`). Of notes struck within 50 ms one is kept: the
// lowest whose fundamental is within 4 dB of the loudest, where a pitch read lower than the
// network heard it counts against a pitch the network heard struck itself only as that pitch's
// octave (a slap's broad thump reads as a low fundamental). It lasts until its note activation
// falls to half its peak or the next note starts. The lowest strings, E1 to A1, which the
// network hears weakly (onset 0.3-0.5), are taken back where the audio strikes them plainly
// (10 dB within 10 ms): in place of a group struck with them that is all their harmonics 2 to 6,
// one not an octave (an FM E1 heard at its 4th and 5th harmonics), and afterwards outside every
// note found so far. Notes are in start order and stay so.
std::vector<domain::note::TimedNote> rescue_short_notes(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, const pcm_core::AudioBuffer& audio,
    std::uint8_t lowest, std::uint8_t highest);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
