/*
 * Translates session settings into what the renderer takes: times become frames at the output
 * rate, and volumes become one master gain plus a gain per lane. It also picks the position from
 * which playback starts and words playback errors for display. The conversions between frames and
 * milliseconds are shared with the controller, which uses them for seeks and snapshots.
 */
#include "murrel-quindle-engine/infra/playback/mix/mix_controls.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle-engine/domain/note/millis.hpp"

namespace murrel_quindle_engine::infra::playback::mix {
namespace {

using domain::note::round_to_u64;
using domain::session::Session;

// A rate of zero counts as 1, which keeps the division in frames_to_ms finite.
double rate_or_one(std::uint32_t rate) noexcept { return static_cast<double>(std::max<std::uint32_t>(rate, 1)); }

// Non-finite values take the default before clamping.
float clamped(float value, float low, float high, float fallback) noexcept {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

bool loop_enabled(const Session& session) noexcept {
    const auto& loop = session.loop_region;
    // An empty or reversed region counts as no loop, even when it is enabled.
    return loop && loop->enabled && loop->start_ms < loop->end_ms;
}

std::vector<float> relative_lane_gains(const Session& session, PlaybackLayout layout, float master) {
    const domain::session::StemGains g = domain::session::effective_stem_gains(session);
    // The master gain is sent separately, so it is divided out of the lane gains: a bass gain of
    // 0.4 at master 0.5 becomes 0.8. The floor avoids dividing by zero when the master is at 0.
    const float d = std::max(master, 0.0001f);
    switch (layout) {
        case PlaybackLayout::BassAccompanimentSynth: return {g.bass / d, g.backing / d, g.synth / d};
        case PlaybackLayout::BassAccompaniment: return {g.bass / d, g.backing / d};
        // The source has no stem gain of its own here; it plays at full level unless the synth is
        // soloed.
        case PlaybackLayout::SourceSynth: return {session.synth_lane.soloed ? 0.0f : 1.0f, g.synth / d};
        case PlaybackLayout::SynthOnly:
            // Only the synth lane's own gain: neither solo nor master enter here.
            return {session.synth_lane.muted ? 0.0f : clamped(session.synth_lane.gain, 0.0f, 2.0f, 1.0f)};
        case PlaybackLayout::SourceOnly: break;
    }
    return {1.0f};
}

}  // namespace

std::uint64_t frames_to_ms(std::uint64_t frames, std::uint32_t rate) noexcept {
    // 24000 frames at 48000 Hz are 500 ms.
    return round_to_u64(static_cast<double>(frames) / rate_or_one(rate) * 1000.0);
}

std::uint64_t ms_to_frames(std::uint64_t ms, std::uint32_t rate) noexcept {
    // 250 ms at 44100 Hz are 11025 frames.
    return round_to_u64(static_cast<double>(ms) / 1000.0 * rate_or_one(rate));
}

playback_core::MixControls build_mix_controls(const Session& session, PlaybackLayout layout, std::uint32_t output_rate,
                                              bool playing) {
    const float master = clamped(session.master_volume, 0.0f, 2.0f, 1.0f);
    playback_core::MixControls c;
    if (loop_enabled(session)) {
        const std::uint64_t end = domain::session::session_end_ms(session);
        // Both bounds are held to the session's end: a loop from 8000 to 12000 ms in a session of
        // 10000 ms runs from 8000 to 10000.
        c.loop_region = playback_core::FrameSpan{ms_to_frames(std::min(session.loop_region->start_ms, end), output_rate),
                                                 ms_to_frames(std::min(session.loop_region->end_ms, end), output_rate)};
    }
    c.end_behavior = playback_core::EndBehavior{playback_core::EndBehaviorKind::RestartOnPlay, 0};
    c.lane_gains = relative_lane_gains(session, layout, master);
    c.speed = std::isfinite(session.speed) ? std::clamp(session.speed, 0.5, 1.5) : 1.0;
    c.master_gain = master;
    c.ramp_seconds = 0.004f;
    c.playing = playing;
    return c;
}

std::uint64_t playback_start_position(const Session& session) {
    const std::uint64_t p = session.playback.position_ms;
    const std::uint64_t end = domain::session::session_end_ms(session);
    // A position inside the loop is kept. The loop's end is already outside, so starting there
    // goes back to the loop's start.
    if (loop_enabled(session) && (p < session.loop_region->start_ms || p >= session.loop_region->end_ms)) {
        return std::min(session.loop_region->start_ms, end);
    }
    // Starting within the last 50 ms begins again from zero: with an end of 10000, 9949 is kept
    // and 9950 becomes 0.
    return domain::note::saturating_add(p, 50) < end ? p : 0;
}

std::string describe_playback_error(const playback_core::PlaybackError& error) {
    if (const auto* e = std::get_if<playback_core::PlaybackError::Device>(&error.value)) {
        return "Audio output device error: " + e->text;
    }
    if (const auto* e = std::get_if<playback_core::PlaybackError::Stream>(&error.value)) {
        return "Audio output stream error: " + e->text;
    }
    // Other kinds of error supply their own text, without a prefix.
    return error.message();
}

}  // namespace murrel_quindle_engine::infra::playback::mix
