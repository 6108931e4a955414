#pragma once

#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/service/transcribe/postprocess/attacks.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// On the bass alone: a note read a semitone off where its attack glides onto the pitch. A hard
// slap stretches the string, so the first 40-60 ms sound up to two semitones sharp before the
// note settles; the network then hears the onset a semitone up and the note held at its own
// pitch after the glide. A note moves a semitone where, from 40 ms after its start to 20 ms before
// its end (at least 30 ms of it, at most 250 ms), the network's mean note output at the
// neighbour is 0.3 or more and 0.1 over that at the note's pitch, and the network heard the
// neighbour's onset there too (0.3 within 40 ms of the start). Where the network's note output
// does not tell (a fast slapped line) and the audio is given, the audio 80 ms after the start
// does: 6 dB more energy at the neighbour's harmonics 5 to 10, where a semitone stands apart in
// 92 ms windows, than at the note's own, the network having heard the neighbour's onset too.
// What a listener names is the settled pitch. Notes keep their order.
// The pitch a note heard at `pitch` from `start` to `end` (seconds) settles on, as above; `fine`
// reads the audio in 92 ms windows.
int settled_pitch(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations, double start,
                  double end, int pitch, HarmonicEnergy* fine = nullptr);

std::vector<domain::note::TimedNote> settle_attack_pitches(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
    const pcm_core::AudioBuffer* audio = nullptr);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
