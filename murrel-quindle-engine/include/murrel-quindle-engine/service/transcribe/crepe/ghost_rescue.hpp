#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "murrel-quindle-engine/service/transcribe/crepe/pitch_track.hpp"
#include "pitch-core/transcription/basic_pitch/activations.hpp"
#include "pitch-core/transcription/basic_pitch/decoder.hpp"

namespace murrel_quindle_engine::service::transcribe::crepe {

using pitch_core::transcription::basic_pitch::BasicPitchActivations;
using pitch_core::transcription::basic_pitch::NoteEvent;

struct StablePitch {
    bool stable = false;
    std::uint8_t pitch = 0;
    friend bool operator==(StablePitch, StablePitch) = default;
};

// Per frame: a confident (0.75), voiced frame is stable when the median rounded pitch of its
// confident (0.35) voiced neighbours within 2 frames lies in [lo, hi].
std::vector<StablePitch> stable_crepe_frames(std::span<const PitchFrame> frames, std::uint8_t lo, std::uint8_t hi);

// Adds "crepe-ghost-rescue" notes where CREPE holds a stable pitch for 60 ms or more that
// no note covers and Basic Pitch shows an onset and note energy; sorted by start, then pitch.
std::vector<NoteEvent> rescue_ghost_notes(std::vector<NoteEvent> notes, const BasicPitchActivations& fused,
                                          std::span<const PitchFrame> frames, std::uint8_t lo, std::uint8_t hi);

}  // namespace murrel_quindle_engine::service::transcribe::crepe
