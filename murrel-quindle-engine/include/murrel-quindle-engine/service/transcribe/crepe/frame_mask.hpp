#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pitch-core/transcription/basic_pitch/activations.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"

namespace murrel_quindle_engine::service::transcribe::crepe {

// One byte per 10 ms slot of the stem (duration / 10 + 4 slots), 1 where CREPE should run:
// 30 ms around every note and 20 ms around every Basic Pitch frame with a note activation
// of at least 0.16 between lo and hi.
std::vector<std::uint8_t> crepe_frame_mask(std::uint64_t duration_ms,
                                           const pitch_core::transcription::basic_pitch::BasicPitchActivations& fused,
                                           std::span<const pitch_core::transcription::basic_pitch::NoteEvent> notes,
                                           std::uint8_t lo, std::uint8_t hi);

}  // namespace murrel_quindle_engine::service::transcribe::crepe
