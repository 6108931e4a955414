#pragma once

#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// On the bass alone: splits a note the network held over a repeat of it where the string was
// plainly struck again. A struck string starts a new vibration, so its harmonics no longer
// carry on the phase they had; a string ringing on, a release or a synth's filter moving keeps
// it. A candidate is a peak of the onset output at the note's pitch or its octave inside the
// note, too weak to start a note (0.15 and up, from 80 ms after the part's start to 50 ms before
// its end), where the energy at the pitch's lowest three harmonics rises about 3.5 dB within
// 10 ms; the note splits at that rise where the harmonics followed through it
// (`StringPhase::through`, read from 15 ms into the part over three frames or more: a
// sixteenth's repeat) keep a mean cosine under 0.5. Notes are in start order and stay so.
std::vector<domain::note::TimedNote> split_rephased_repeats(
    std::vector<domain::note::TimedNote> notes,
    const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
    const pcm_core::AudioBuffer& audio);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
