#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "playback-core/buffer_player/mix_controls.hpp"

namespace playback_core::buffer_player::mixing {

// One-pole glide toward the target, one step per output frame.
struct LaneGain {
    float current = 1.0f;
    float target = 1.0f;
    float coefficient = 1.0f;
};

// The renderer's copy of the controls, sanitised; the lane list is fixed at construction.
struct MixState {
    std::optional<controls::FrameSpan> loop_region;
    std::optional<controls::FrameSpan> skip_region;
    controls::EndBehavior end_behavior;
    std::vector<LaneGain> lanes;
    double speed = 1.0;
    double ramp_frames = 0.0;
    double output_rate = 1.0;
    LaneGain master;
    bool playing = false;
};

inline constexpr double kMinSpeed = 0.25;
inline constexpr double kMaxSpeed = 2.0;
inline constexpr float kMaxGain = 4.0f;

// 1 - exp(-1 / (0.015 x rate)): a 15 ms time constant per output frame.
float smoothing_coefficient(std::uint32_t output_rate) noexcept;
// Non-finite gains are 1, others within [0, 4].
float sanitize_gain(float gain) noexcept;
// Non-finite speeds are 1, others within [0.25, 2].
double sanitize_speed(double speed) noexcept;
// min(ramp, 0.1 s) in frames; 0 (no edge fades) for a non-positive or non-finite ramp.
double ramp_frames_for(float ramp_seconds, std::uint32_t output_rate) noexcept;

MixState init_mix_state(std::uint32_t output_rate, std::size_t track_count, const controls::MixControls& controls);
// New targets only; current gains glide there. Gains beyond the track count are ignored.
void apply_mix_controls(MixState& state, const controls::MixControls& controls) noexcept;

// The shift the pitch shifter applies: the requested one minus what the speed already moves,
// within [-24, 24] semitones.
float effective_pitch_shift(float semitones, double speed) noexcept;

}  // namespace playback_core::buffer_player::mixing

namespace playback_core {
using buffer_player::mixing::apply_mix_controls;
using buffer_player::mixing::effective_pitch_shift;
using buffer_player::mixing::init_mix_state;
using buffer_player::mixing::LaneGain;
using buffer_player::mixing::MixState;
}  // namespace playback_core
