#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"

namespace transcribe_testing {

using murrel_quindle_engine::service::transcribe::crepe::PitchFrame;
using pitch_core::transcription::basic_pitch::BasicPitchActivations;
using pitch_core::transcription::basic_pitch::NoteEvent;

// frames x 88 zeros.
inline BasicPitchActivations silent_activations(std::size_t frames) {
    return {std::vector<float>(frames * 88, 0.0f), std::vector<float>(frames * 88, 0.0f)};
}

// Sets one MIDI pitch of the frames whose time lies in [from_ms, to_ms].
inline void set_pitch(std::vector<float>& matrix, std::uint8_t midi, std::uint64_t from_ms, std::uint64_t to_ms,
                      float value) {
    for (std::size_t i = 0; i < matrix.size() / 88; ++i) {
        const std::uint64_t t = pitch_core::transcription::basic_pitch::basic_pitch_frame_ms(i);
        if (t >= from_ms && t <= to_ms) matrix[i * 88 + (midi - 21)] = value;
    }
}

inline NoteEvent note(std::uint64_t start_ms, std::uint64_t end_ms, std::uint8_t pitch, float amplitude = 0.8f,
                      std::uint8_t velocity = 100) {
    return NoteEvent{"basic-pitch", std::nullopt, start_ms, end_ms, amplitude, pitch, velocity};
}

// frames every 10 ms from 0, all silent and unvoiced.
inline std::vector<PitchFrame> quiet_track(std::size_t frames) {
    std::vector<PitchFrame> track(frames);
    for (std::size_t i = 0; i < frames; ++i) track[i].time_ms = i * 10;
    return track;
}

// Frames [first, first + count) hear the pitch with that confidence, voiced at rms.
inline void hear(std::vector<PitchFrame>& track, std::size_t first, std::size_t count, float midi,
                 float confidence = 0.9f, float rms = 0.1f) {
    for (std::size_t i = first; i < first + count && i < track.size(); ++i) {
        track[i].midi = midi;
        track[i].confidence = confidence;
        track[i].rms = rms;
        track[i].voiced = true;
    }
}

}  // namespace transcribe_testing
