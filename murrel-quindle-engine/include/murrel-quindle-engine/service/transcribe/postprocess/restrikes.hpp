#pragma once

#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Splits a note where the network heard one long note over a repeat of it. A candidate is a
// peak of the note's own onset output inside it that was too weak to start a note (0.4 and
// up); the split needs the audio to agree: the energy at the pitch's harmonics rises by about
// 2 dB within 10 ms there (at least 120 ms after the note's start, beyond its own attack),
// stands about 1 dB over the level just before it 90 ms later and still over it 150 ms later.
// A kick or a keys stab on a held note rises as fast but falls back within 70 ms, a snare's
// tail within 150; in the mix, a chord struck in another voice (`another_voice_struck`) rises
// and holds but is no new attack, nor, short of a sure onset or a release (`sure_restrike`), a
// rise the fundamental alone does not share (`fundamental_struck_again`: a kick under keys
// striking the note's octave), nor, short of a sure onset or a string stopped 11 dB down, a rise
// whose level 40 ms on stays 2.6 dB under its level 90 ms before (a stab on a fast-dying note),
// nor one where drums ring on the held note (`upper_harmonics_struck` with 3 dB: its lowest
// harmonics lifted, its harmonics 3-8 barely).
// The note splits at that rise; each part lasts 90 ms or more. On the bass
// alone (`bass_alone`), where no drum plays, the onset may peak an octave up and a rise after a
// release (the level 2 dB below its usual level before) splits however soon the new note dies
// away (short slapped repeats), 150 ms or more after the note's start, or 100 ms where the
// rise is sharp (4 dB) under a clear onset (0.6): a slapped sixteenth struck again at 130 BPM.
// Notes are in start order and stay so.
std::vector<domain::note::TimedNote> split_restruck_notes(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
    const pcm_core::AudioBuffer& audio, bool bass_alone = false);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
