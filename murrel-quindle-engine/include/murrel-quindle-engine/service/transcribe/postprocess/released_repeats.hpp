#pragma once

#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// On the bass alone: splits a note the network held over a quiet repeat of it where the audio
// shows the string let go and played again at once, whatever the network's onset there (it
// hears a ghost note after a release as the note going on, with no onset at all, and a ghost's
// soft attack shows no rise of its own). The level at the pitch's lowest harmonics, within
// 13 dB of the note's own level after its attack and steady for the 30 ms before, falls fast
// (2.6 dB in 10 ms: a release, not a string dying away), and 40-80 ms on it holds flat (within
// 2.6 dB) 6.5 to 17 dB under its level before: a string let go into silence falls further, its
// beating or a note struck again comes back up. The quiet note starts at the lowest level
// within 30 ms of the fall (out of the gap a note-off leaves). The network must go on hearing
// the pitch there (0.3). The quiet part lasts 60 ms or more and the split lies at least 150 ms after
// the part's start. Where the network heard an onset at the pitch (0.3 within 40 ms), a quieter
// note also counts a sixteenth after the start (100 ms), down to 21 dB under, dying after
// 50 ms (a dead note) as long as it does not come back up within 80 ms, and after a gentler
// fall (2 dB in 10 ms: a synth's release fading into a quieter note held on). Notes are in start order
// and stay so.
std::vector<domain::note::TimedNote> split_released_repeats(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
    const pcm_core::AudioBuffer& audio);

// On the bass alone: whether a repeat the network started at `start` (its onset at the pitch
// 0.5 or more within 40 ms) is a quiet note of its own under the note before's release rather
// than the same note split: the level at the pitch's lowest harmonics falls 6.5 dB or more from
// 30 ms before the start to its lowest up to 50 ms after it (a string played on falls slowly).
bool quiet_repeat_after_release(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                                HarmonicEnergy& energy, double start, int pitch);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
