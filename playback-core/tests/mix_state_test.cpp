/*
 * Checks the mix state worked out from the controls: lane and master gains, speed, ramp length,
 * smoothing coefficient and pitch shift. The tests build a state with init_mix_state and read its
 * fields, mostly from tables pairing a given number with the one expected, so out-of-range and
 * non-finite input is covered beside ordinary values. No audio is rendered.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <tuple>

#include "playback-core/buffer_player/mixing/mix_state.hpp"

namespace {

using namespace playback_core;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(MixState, LaneGainsFollowTheTrackCount) {
    MixControls controls;
    controls.lane_gains = {0.5f, 0.25f, 2.0f};
    const MixState two = init_mix_state(48000, 2, controls);
    ASSERT_EQ(two.lanes.size(), 2u);  // the third gain is ignored
    EXPECT_EQ(two.lanes[1].target, 0.25f);

    controls.lane_gains = {0.5f};
    MixState three = init_mix_state(48000, 3, controls);
    // Lanes without a gain of their own get 1.
    EXPECT_EQ(three.lanes[1].target, 1.0f);
    EXPECT_EQ(three.lanes[2].current, 1.0f);

    controls.lane_gains = {0.0f, 3.0f, 3.0f, 3.0f};
    apply_mix_controls(three, controls);  // targets change, current gains glide later
    EXPECT_EQ(three.lanes[0].target, 0.0f);
    EXPECT_EQ(three.lanes[0].current, 0.5f);
    EXPECT_EQ(three.lanes[2].target, 3.0f);
}

TEST(MixState, NumbersAreSanitisedOnArrival) {
    // NaN and infinity become 1, while finite gains are held between 0 and 4.
    const std::array<std::tuple<float, float>, 5> gains{{{kNaN, 1.0f}, {7.0f, 4.0f}, {-1.0f, 0.0f},
                                                         {std::numeric_limits<float>::infinity(), 1.0f}, {0.3f, 0.3f}}};
    for (const auto& [given, used] : gains) {
        MixControls c;
        c.lane_gains = {given};
        c.master_gain = given;
        const MixState s = init_mix_state(48000, 1, c);
        EXPECT_EQ(s.lanes[0].target, used) << given;
        EXPECT_EQ(s.master.current, used) << given;
    }
    // Speeds are held between 0.25 and 2, and NaN counts as 1.
    const std::array<std::tuple<double, double>, 4> speeds{{{3.0, 2.0}, {0.1, 0.25}, {std::nan(""), 1.0}, {1.25, 1.25}}};
    for (const auto& [given, used] : speeds) {
        MixControls c;
        c.speed = given;
        EXPECT_EQ(init_mix_state(48000, 0, c).speed, used) << given;
    }
    // Seconds become frames at 48000 Hz: 0.004 gives 192. Half a second would be 24000 but is
    // capped at 4800, which is 0.1 seconds; negative and NaN ramps become 0.
    const std::array<std::tuple<float, double>, 5> ramps{{{0.5f, 4800.0}, {0.004f, 192.0}, {0.0f, 0.0}, {-1.0f, 0.0},
                                                          {kNaN, 0.0}}};
    for (const auto& [given, frames] : ramps) {
        MixControls c;
        c.ramp_seconds = given;
        EXPECT_NEAR(init_mix_state(48000, 0, c).ramp_frames, frames, 1e-3) << given;
    }
}

TEST(MixState, TheSmootherHasAFifteenMillisecondTimeConstant) {
    const MixState s = init_mix_state(48000, 1, MixControls{});
    // 0.015 * 48000 = 720 frames. Closing this share of the gap on each frame leaves 1/e of it
    // after 720 frames.
    EXPECT_FLOAT_EQ(s.lanes[0].coefficient, 1.0f - std::exp(-1.0f / 720.0f));
    EXPECT_FLOAT_EQ(s.master.coefficient, s.lanes[0].coefficient);
    EXPECT_GT(init_mix_state(0, 0, MixControls{}).master.coefficient, 0.9f);  // rate 0 counts as 1
}

TEST(MixState, EffectivePitchShiftRemovesWhatTheSpeedMoves) {
    // A speed s moves the pitch by 12 * log2(s) semitones, which is taken off the wanted shift: 6
    // at speed 0.5 gives 6 + 12 = 18. A NaN speed counts as 1 and a NaN shift as 0.
    const std::array<std::tuple<float, double, float>, 6> cases{{
        {0.0f, 2.0, -12.0f},
        {0.0f, 0.5, 12.0f},
        {6.0f, 0.5, 18.0f},
        {20.0f, 0.25, 24.0f},  // clamped from 44
        {3.0f, std::nan(""), 3.0f},
        {kNaN, 1.0, 0.0f},
    }};
    for (const auto& [semitones, speed, expected] : cases) {
        EXPECT_FLOAT_EQ(effective_pitch_shift(semitones, speed), expected) << semitones << " at " << speed;
    }
}

}  // namespace
