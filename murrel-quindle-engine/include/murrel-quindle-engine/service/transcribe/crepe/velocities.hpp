#pragma once

#include <span>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"

namespace murrel_quindle_engine::service::transcribe::crepe {

using pitch_core::transcription::basic_pitch::NoteEvent;

// Velocities 34 to 125 from one loudness level (dB) per note, spread between the 10th
// and 95th percentiles of the levels; nothing changes without levels.
void levels_to_velocities(std::vector<NoteEvent>& notes, std::span<const float> levels);

// Level of a note: its attack peak (first 130 ms) and mean RMS in the pitch track.
void velocities_from_pitch_track(std::vector<NoteEvent>& notes, std::span<const PitchFrame> frames);

// Level of a note: the RMS of the audio over its first 160 ms (the song when there is no stem).
void velocities_from_audio(std::vector<NoteEvent>& notes, const pcm_core::AudioBuffer& audio);

// Those levels in dB, one per note (-100 for a note past the end); none without notes or audio.
std::vector<float> audio_attack_levels(std::span<const NoteEvent> notes, const pcm_core::AudioBuffer& audio);

}  // namespace murrel_quindle_engine::service::transcribe::crepe
