#pragma once

#include <cstdint>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Notes shorter than the song recipe's decoder keeps (more than 11 frames, about 128 ms): a
// sixteenth at a fast tempo or an octave popped between roots lasts 80-120 ms, and is lost or
// read as the note before going on. The onsets are read again with a short minimum (more than
// 5 frames, about 60 ms) and without inferred onsets; a note of that reading too short for the
// first is taken where its onset peaks clearly (0.7), its note activation is firm (mean 0.3),
// no note found starts within 60 ms of it nor one of its pitch class within 150 ms after it
// (its own attack, heard early), and the audio strikes its pitch there (the energy at its
// harmonics and at its fundamental rises about 4 dB within 10 ms). It starts at that rise; a
// note found sounding there ends at it. In the song with other instruments (not `bass_alone`)
// a strike on a sounding note's own pitch (left to the re-attack checks), its octave, twelfth
// or double octave, or more than an octave above it, and one from C3 up are not the bass's; there
// a strike whose onset peaks at 0.6 to 0.7 is taken too where its harmonics and its fundamental
// rise 8.7 dB within 10 ms (drums and stabs lift the bass's pitches less). Notes are in start
// order and stay so.
std::vector<domain::note::TimedNote> take_back_short_strikes(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, const pcm_core::AudioBuffer& audio,
    std::uint8_t lowest, std::uint8_t highest, bool bass_alone);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
