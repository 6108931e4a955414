#pragma once

#include <cstdint>

#include "pcm-core/audio_buffer.hpp"

namespace murrel_quindle_engine::infra::playback::audition {

// One additive bass voice: mono at max(rate, 8000) Hz, every sample within -0.96..0.96. The held
// part lasts the duration clamped to 120..8000 ms (Ghost: 65..140 ms), then a 140 ms release
// (Ghost: 30 ms). The technique byte is a NoteTechnique; other values play as Normal.
pcm_core::AudioBuffer synthesize_bass_note(std::int32_t pitch, std::uint8_t velocity, std::uint8_t technique,
                                           std::uint64_t duration_ms, std::uint32_t sample_rate);

}  // namespace murrel_quindle_engine::infra::playback::audition
