/*
 * Turns raw mix controls into the bounded numbers the renderer works with. init_mix_state starts
 * lane and master gains at their targets, while apply_mix_controls later moves just the targets,
 * so the renderer's per-frame smoothing glides to them. Both go through the same sanitizers, which
 * keep gains, speed and ramp length finite and within limits.
 */
#include "playback-core/buffer_player/mixing/mix_state.hpp"

#include <algorithm>
#include <cmath>

namespace playback_core::buffer_player::mixing {
namespace {

double rate_at_least_one(std::uint32_t rate) noexcept { return static_cast<double>(std::max<std::uint32_t>(rate, 1)); }

void copy_regions(MixState& state, const controls::MixControls& controls) {
    state.playing = controls.playing;
    state.loop_region = controls.loop_region;
    state.skip_region = controls.skip_region;
    state.end_behavior = controls.end_behavior;
}

// A lane without an entry in lane_gains plays at unity gain.
float lane_gain_at(const controls::MixControls& controls, std::size_t i) noexcept {
    return sanitize_gain(i < controls.lane_gains.size() ? controls.lane_gains[i] : 1.0f);
}

}  // namespace

float smoothing_coefficient(std::uint32_t output_rate) noexcept {
    const float r = static_cast<float>(rate_at_least_one(output_rate));
    // One-pole step with a 15 ms time constant. At 48000 Hz that is 720 frames, so each frame
    // closes about 0.14 % of the remaining gap.
    return 1.0f - std::exp(-1.0f / (0.015f * r));
}

float sanitize_gain(float gain) noexcept { return std::isfinite(gain) ? std::clamp(gain, 0.0f, kMaxGain) : 1.0f; }

double sanitize_speed(double speed) noexcept {
    return std::isfinite(speed) ? std::clamp(speed, kMinSpeed, kMaxSpeed) : 1.0;
}

double ramp_frames_for(float ramp_seconds, std::uint32_t output_rate) noexcept {
    if (!std::isfinite(ramp_seconds) || ramp_seconds <= 0.0f) return 0.0;
    // Ramps are capped at 0.1 s: a request of 0.5 s at 48000 Hz gives about 4800 frames.
    return static_cast<double>(std::min(ramp_seconds, 0.1f)) * rate_at_least_one(output_rate);
}

MixState init_mix_state(std::uint32_t output_rate, std::size_t track_count, const controls::MixControls& controls) {
    MixState state;
    const float c = smoothing_coefficient(output_rate);
    state.lanes.reserve(track_count);
    for (std::size_t i = 0; i < track_count; ++i) {
        const float g = lane_gain_at(controls, i);
        state.lanes.push_back({g, g, c});
    }
    const float master = sanitize_gain(controls.master_gain);
    state.master = {master, master, c};
    state.speed = sanitize_speed(controls.speed);
    state.output_rate = rate_at_least_one(output_rate);
    state.ramp_frames = ramp_frames_for(controls.ramp_seconds, output_rate);
    copy_regions(state, controls);
    return state;
}

void apply_mix_controls(MixState& state, const controls::MixControls& controls) noexcept {
    copy_regions(state, controls);
    state.speed = sanitize_speed(controls.speed);
    // output_rate was stored from a whole 32-bit rate, so casting it back loses nothing.
    state.ramp_frames = ramp_frames_for(controls.ramp_seconds, static_cast<std::uint32_t>(state.output_rate));
    state.master.target = sanitize_gain(controls.master_gain);
    for (std::size_t i = 0; i < state.lanes.size(); ++i) state.lanes[i].target = lane_gain_at(controls, i);
}

float effective_pitch_shift(float semitones, double speed) noexcept {
    // Changing the speed shifts pitch by 12 * log2(speed) semitones, which is subtracted below. At
    // speed 2 a request of 0 semitones gives -12.
    const float c = std::isfinite(speed) ? 12.0f * std::log2(static_cast<float>(std::clamp(speed, kMinSpeed, kMaxSpeed)))
                                         : 0.0f;
    const float s = std::isfinite(semitones) ? semitones : 0.0f;
    return std::clamp(s - c, -24.0f, 24.0f);
}

}  // namespace playback_core::buffer_player::mixing
