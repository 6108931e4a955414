#pragma once

#include <cstdint>
#include <vector>

#include "pcm-core/audio_buffer.hpp"
#include "pitch-core/transcription/crepe/inference.hpp"

namespace murrel_quindle_engine::service::transcribe::crepe {

// What CREPE hears in one 10 ms frame.
struct PitchFrame {
    std::uint64_t time_ms = 0;  // frame index x 10
    float midi = 0.0f;          // fractional MIDI pitch
    float confidence = 0.0f;    // in [0, 1]
    float rms = 0.0f;           // loudness of the gated stem around the frame
    bool voiced = false;        // rms above 1e-7

    friend bool operator==(const PitchFrame&, const PitchFrame&) = default;
};

// One frame per whole group of 360 probabilities: the strongest bin inside [lo - 0.5, hi + 0.5]
// (ties to the higher bin) gives the confidence, the squared-weighted mean of its in-range
// neighbours within 4 bins the pitch, and the gated stem within 5 ms of the frame the RMS.
// A probability that is not a number counts as 0.
std::vector<PitchFrame> crepe_pitch_track(const pitch_core::transcription::crepe::CrepeActivations& activations,
                                          const pcm_core::AudioBuffer& gated_stem, std::uint8_t lo, std::uint8_t hi);

}  // namespace murrel_quindle_engine::service::transcribe::crepe
