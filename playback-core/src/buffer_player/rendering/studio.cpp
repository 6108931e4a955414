/*
 * Mixes the tracks frame by frame while a fractional position moves through loop, skip and end
 * regions. render_studio takes new controls first, then a pending seek, derives the block's Rules
 * and runs frame_step for each frame. The Rules stay fixed for the block, whereas position, ended
 * and playing can change at any frame. The resulting position and flags are published to the
 * shared state once the block is done.
 */
#include "playback-core/buffer_player/rendering/studio.hpp"

#include <algorithm>
#include <cmath>

namespace playback_core::buffer_player::rendering::studio {
namespace {

using controls::EndBehaviorKind;

// The loop, skip and end frames of one block, derived once from the controls.
struct Rules {
    bool loop_valid = false;
    double loop_start = 0.0;
    double loop_end = 0.0;  // min(L, loop end)
    bool skip_valid = false;
    double skip_start = 0.0;
    double skip_end = 0.0;  // min(L, skip end)
    bool skip_reaches_loop_end = false;  // the skip's own end is at or beyond the loop end
    double end_frame = 0.0;
    double length = 0.0;
};

Rules block_rules(const Renderer& r) noexcept {
    Rules rules;
    const std::uint64_t length = r.project_length;
    rules.length = static_cast<double>(length);
    const auto& loop = r.mix.loop_region;
    std::uint64_t loop_end = 0;
    // A loop that is empty or starts at or past the project's end is ignored; one that runs past
    // the end is cut. With length 1000, a loop from 800 to 1500 becomes 800 to 1000.
    if (loop && loop->start < loop->end && loop->start < length) {
        loop_end = std::min(length, loop->end);
        rules.loop_valid = true;
        rules.loop_start = static_cast<double>(loop->start);
        rules.loop_end = static_cast<double>(loop_end);
    }
    const auto& skip = r.mix.skip_region;
    if (skip && skip->start < std::min(length, skip->end)) {
        rules.skip_valid = true;
        rules.skip_start = static_cast<double>(skip->start);
        rules.skip_end = static_cast<double>(std::min(length, skip->end));
        rules.skip_reaches_loop_end = rules.loop_valid && skip->end >= loop_end;
    }
    const auto& end = r.mix.end_behavior;
    rules.end_frame = static_cast<double>(end.kind == EndBehaviorKind::StopAt ? std::min(length, end.frame) : length);
    return rules;
}

// A floating remainder made non-negative.
double wrap(double x, double span) noexcept {
    // fmod keeps the sign of x: -3 over a span of 10 gives -3, which becomes 7.
    double r = std::fmod(x, span);
    if (r < 0.0) r += span;
    return r;
}

void loop_rule(const Rules& rules, double& position) noexcept {
    if (rules.loop_valid && position >= rules.loop_end) {
        // Keeps the overshoot so that looping does not drift. In a loop from 100 to 200, position
        // 203.5 becomes 103.5.
        position = rules.loop_start + wrap(position - rules.loop_end, rules.loop_end - rules.loop_start);
    }
}

// Returns true when the frame must stay silent at the loop start (the loop start lies inside
// a skip region that reaches past the loop end).
bool skip_rule(const Rules& rules, double& position) noexcept {
    if (!rules.skip_valid || position < rules.skip_start || position >= rules.skip_end) return false;
    // Jumping to the skip's end would leave the loop, so the position returns to the loop start
    // instead.
    if (rules.skip_reaches_loop_end) {
        position = rules.loop_start;
        return rules.skip_start <= rules.loop_start;
    }
    position = rules.skip_end;
    return false;
}

// Smoothstep curve: 0 at 0, 0.5 at 0.5 and 1 at 1, with a flat slope at both ends so fades start
// and stop gently.
float smooth(double u) noexcept { return static_cast<float>(u * u * (3.0 - 2.0 * u)); }

// Limits a fade to half the region, so a fade-in and a fade-out meet in the middle instead of
// overlapping.
double half_span_or_ramp(double half_span, double ramp_frames) noexcept {
    return std::isnan(ramp_frames) ? half_span : std::min(half_span, ramp_frames);
}

// Fades in after the loop start and out before the loop end, or out before a stop frame.
float edge_gain(const Rules& rules, const mixing::MixState& mix, double position) noexcept {
    const double speed = mix.speed;
    const double ramp = mix.ramp_frames;
    if (rules.loop_valid) {
        if (!(ramp > 0.0) || position < rules.loop_start || position >= rules.loop_end) return 1.0f;
        // Dividing by the speed turns project frames into output frames, so a ramp lasts equally
        // long at any speed.
        const double w = half_span_or_ramp(((rules.loop_end - rules.loop_start) / speed) * 0.5, ramp);
        if (!(w > 0.0)) return 1.0f;
        const float a = smooth(std::clamp(((position - rules.loop_start) / speed) / w, 0.0, 1.0));
        // Subtracting 1 brings the last frame before the loop end to zero. At speed 1 with loop
        // end 200, position 199 gives (1 - 1) / w = 0.
        const float b = smooth(std::clamp((((rules.loop_end - position) / speed) - 1.0) / w, 0.0, 1.0));
        return std::isnan(a) ? b : std::min(a, b);
    }
    if (mix.end_behavior.kind == EndBehaviorKind::StopAt) {
        const double w = half_span_or_ramp((rules.end_frame / speed) * 0.5, ramp);
        if (!(w > 0.0)) return 1.0f;
        return smooth(std::clamp((((rules.end_frame - position) / speed) - 1.0) / w, 0.0, 1.0));
    }
    return 1.0f;
}

void take_new_controls(Renderer& r) noexcept {
    if (controls::MixControls* mix = sync_core::take_latest(r.mix_controls)) {
        mixing::apply_mix_controls(r.mix, *mix);
        // What take_latest hands out is on loan and has to be given back once it has been applied.
        sync_core::give_back(r.mix_controls, mix);
    }
    const std::size_t n = std::min(r.effect_slots.size(), r.effect_settings.size());
    for (std::size_t i = 0; i < n; ++i) {
        fx_core::TrackEffectsSettings* settings = sync_core::take_latest(r.effect_settings[i]);
        if (settings == nullptr) continue;
        // Settings that do not validate leave the chain as it was.
        if (r.effect_slots[i]) (void)fx_core::update_track_effects(*r.effect_slots[i], *settings);
        // Given back even if the slot has no chain or the update was refused.
        sync_core::give_back(r.effect_settings[i], settings);
    }
}

void reset_all_effects(Renderer& r) noexcept {
    for (auto& slot : r.effect_slots) {
        if (slot) fx_core::reset_track_effects(*slot);
    }
}

void take_seek(Renderer& r) noexcept {
    // Reading and clearing in one atomic step means a seek stored at the same moment is either
    // taken now or left for the next block, not lost.
    const std::uint64_t seek = r.shared_state->pending_seek.exchange(shared::kNoSeek);
    if (seek == shared::kNoSeek) return;
    // A seek at or past the end lands on the last frame; an empty project gives 0.
    const std::uint64_t last = r.project_length > 0 ? r.project_length - 1 : 0;
    r.position = static_cast<double>(std::min(seek, last));
    // Without this, render_studio would see an ended, playing state right after the seek and put
    // the position back to 0.
    if (r.mix.end_behavior.kind == EndBehaviorKind::RestartOnPlay) r.ended = false;
    // Effect state built up at the old position must not carry over to the new one.
    reset_all_effects(r);
}

// Truncated to a whole frame within [0, L]; negative or not-a-number is 0.
std::uint64_t published_frame(double position, std::uint64_t length) noexcept {
    if (!(position > 0.0)) return 0;
    const double whole = std::trunc(position);
    // This is 2^64. Casting a value that large to a 64-bit integer is undefined, so it is caught
    // before the cast.
    if (whole >= 18446744073709551616.0) return length;
    return std::min(static_cast<std::uint64_t>(whole), length);
}

// The mixed, clamped frame at the position, read at the clamped read position.
std::pair<float, float> mix_frame(Renderer& r, double position, double read_position) noexcept {
    float sum_left = 0.0f, sum_right = 0.0f;
    for (std::size_t t = 0; t < r.tracks.size(); ++t) {
        mixing::LaneGain& lane = r.mix.lanes[t];
        // Runs for silent lanes too, so a gain change made during silence keeps progressing.
        lane.current += (lane.target - lane.current) * lane.coefficient;
        // The lookup updates the gate's memory, so it is made once per track and frame, with the
        // playback position and not the clamped read position.
        const silence::gates::GateAnswer gate = silence::gates::silence_gate_lookup(r.gates[t], position);
        std::pair<float, float> frame{0.0f, 0.0f};
        // A silent track feeds zeros to its effects, which keeps their state moving, but their
        // output is left out of the sum below.
        if (!gate.silent) frame = player_track::read_frame(r.tracks[t], read_position);
        if (t < r.effect_slots.size() && r.effect_slots[t]) {
            fx_core::TrackEffects& chain = *r.effect_slots[t];
            if (gate.reset) fx_core::reset_track_effects(chain);
            frame = fx_core::process_track_effects(chain, frame.first, frame.second);
        }
        if (!gate.silent) {
            sum_left += frame.first * lane.current;
            sum_right += frame.second * lane.current;
        }
    }
    mixing::LaneGain& master = r.mix.master;
    master.current += (master.target - master.current) * master.coefficient;
    float left = sum_left * master.current;
    float right = sum_right * master.current;
    // Checked before the clamp, which would let a NaN through and turn an infinity into full
    // scale.
    if (!std::isfinite(left)) left = 0.0f;
    if (!std::isfinite(right)) right = 0.0f;
    return {std::clamp(left, -1.0f, 1.0f), std::clamp(right, -1.0f, 1.0f)};
}

// One output frame; returns false for a silent frame.
bool frame_step(Renderer& r, const Rules& rules, float& out_left, float& out_right) noexcept {
    out_left = out_right = 0.0f;
    if (r.ended || !r.mix.playing) return false;
    // The loop rule comes before the end check, so a loop that runs up to the end frame goes round
    // instead of ending playback.
    loop_rule(rules, r.position);
    if (skip_rule(rules, r.position)) return false;
    if (r.position >= rules.end_frame) {
        if (r.mix.end_behavior.kind == EndBehaviorKind::Repeat && r.project_length > 0) {
            // Repeat keeps the overshoot: 1002.5 in a project of 1000 frames becomes 2.5. The new
            // position may fall in a skip region, so that rule runs again.
            r.position = wrap(r.position, rules.length);
            if (skip_rule(rules, r.position)) return false;
            // A skip that runs to the project's end leaves the position at the length, where there
            // is nothing to read.
            if (r.position >= rules.length) return false;
        } else {
            r.position = std::min(r.position, rules.end_frame);
            r.ended = true;
            // Clearing playing means that RestartOnPlay waits for new controls that turn it on
            // again.
            r.mix.playing = false;
            return false;
        }
    }
    // Near an edge the read is held at the last whole frame before it. With end frame 1000,
    // position 999.6 reads at 999, not between 999 and the first frame past the edge.
    double read = std::min(r.position, std::max(rules.end_frame - 1.0, 0.0));
    // A valid loop ends at frame 1 or later, so this limit cannot drop below 0.
    if (rules.loop_valid) read = std::min(read, rules.loop_end - 1.0);
    if (rules.skip_valid && r.position < rules.skip_start) read = std::min(read, std::max(rules.skip_start - 1.0, 0.0));

    const auto [left, right] = mix_frame(r, r.position, read);
    const float e = edge_gain(rules, r.mix, r.position);
    out_left = left * e;
    out_right = right * e;
    r.position += r.mix.speed;
    return true;
}

}  // namespace

void render_studio(Renderer& r, std::span<float> left, std::span<float> right) noexcept {
    r.first_render_begun = true;
    take_new_controls(r);
    take_seek(r);
    // Comes after the controls and the seek because both can change the flags tested here.
    if (r.ended && r.mix.playing && r.mix.end_behavior.kind == EndBehaviorKind::RestartOnPlay) {
        r.position = 0.0;
        r.ended = false;
    }
    const Rules rules = block_rules(r);
    if (r.mix.playing && !r.ended) {
        // Applied ahead of the frames as well, so even an empty block publishes a position that
        // has followed these rules.
        loop_rule(rules, r.position);
        (void)skip_rule(rules, r.position);
    }
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) (void)frame_step(r, rules, left[i], right[i]);
    // The last advance may have entered the skip region; moving on now publishes where playback
    // will continue.
    if (r.mix.playing && !r.ended) (void)skip_rule(rules, r.position);

    shared::PlaybackSharedState& state = *r.shared_state;
    state.published_position.store(published_frame(r.position, r.project_length));
    state.active.store(r.mix.playing && !r.ended ? 1 : 0);
    state.finished.store(r.ended ? 1 : 0);
}

}  // namespace playback_core::buffer_player::rendering::studio
