/*
 * Checks the track strip from its parameters through to the sums and meters. Expected gains and
 * levels are worked out by hand from the pan law, the filter slope and the meter decay. Where an
 * exact match is asked for, two strips are fed equivalent input, or a skipped stage must leave the
 * signal untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "strip-core/channel.hpp"
#include "test-support/allocation_counter.hpp"

namespace {

using namespace strip_core;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Infinities fall back to 0 like NaN instead of going to the nearest end of the range. The pair
// 19.99 and 20 pins the point where the high-pass switches on.
TEST(ChannelStrip, ParamsAreSanitised) {
    const struct {
        ChannelStripParams in, out;
    } cases[] = {
        {{nan, nan, nan}, {0.0f, 0.0f, 0.0f}},
        {{2.0f, 10.0f, -1.0f}, {1.0f, 0.0f, 0.0f}},
        {{-3.0f, 300.0f, 2.0f}, {-1.0f, 260.0f, 1.0f}},
        {{0.3f, 19.99f, 0.5f}, {0.3f, 0.0f, 0.5f}},
        {{-inf, 20.0f, inf}, {0.0f, 20.0f, 0.0f}},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_channel_strip(c.in), c.out);
}

// Pan -0.2 stays under the cap: the angle is 36 degrees, and the squares of 1.1441 and 0.8313 add
// up to 2, as they do at the centre. Pan 0.5 would give 1.307 on the right, so it shows the cap.
TEST(ChannelStrip, PanLawIsConstantPowerAndCappedAtTheSides) {
    const struct {
        float pan, left, right;
    } cases[] = {{0.0f, 1.0f, 1.0f}, {-1.0f, 1.18f, 0.0f}, {1.0f, 0.0f, 1.18f}, {0.5f, 0.5411961f, 1.18f},
                 {-0.2f, 1.1441228f, 0.8312538f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pan);
        const ChannelStrip s = new_channel_strip(48000.0f, {c.pan, 0.0f, 0.0f});
        EXPECT_NEAR(s.left_gain, c.left, 1e-6f);
        EXPECT_NEAR(s.right_gain, c.right, 1e-6f);
    }
}

TEST(ChannelStrip, HighPassCornerChangesOnlyBeyondAQuarterHertz) {
    ChannelStrip s = new_channel_strip(48000.0f, {0.0f, 100.0f, 0.0f});
    EXPECT_EQ(s.high_pass_corner, 100.0f);
    const auto designed = s.high_pass[0];
    configure_channel_strip(s, {0.0f, 100.2f, 0.0f});
    EXPECT_EQ(s.high_pass_corner, 100.0f);
    EXPECT_EQ(s.high_pass[0].b0, designed.b0);
    configure_channel_strip(s, {0.0f, 300.0f, 0.0f});
    EXPECT_EQ(s.high_pass_corner, 260.0f);
    EXPECT_NE(s.high_pass[0].b0, designed.b0);
    configure_channel_strip(s, {0.0f, 10.0f, 0.0f});  // off: the coefficients stay
    EXPECT_EQ(s.params.high_pass_hz, 0.0f);
    EXPECT_EQ(s.high_pass_corner, 260.0f);
    StripSums sums;
    process_channel_strip(s, 0.5f, -0.25f, 1.0f, sums);  // and the filter is skipped
    EXPECT_FLOAT_EQ(sums.mix_left, 0.5f);
    EXPECT_FLOAT_EQ(sums.mix_right, -0.25f);
}

// The strip is taken by value, so each measurement starts from the caller's untouched state. The
// sums are new for every frame, which makes the left mix the output of that frame alone. The first
// half second is left out to let the filter settle.
double level_db_through(ChannelStrip s, float hz) {
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const float x = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0));
        StripSums sums;
        process_channel_strip(s, x, x, 1.0f, sums);
        if (i >= 24000) in += double(x) * x, out += double(sums.mix_left) * sums.mix_left;
    }
    return 10.0 * std::log10(out / in);
}

TEST(ChannelStrip, HighPassRemovesTheLowEnd) {
    const ChannelStrip s = new_channel_strip(48000.0f, {0.0f, 200.0f, 0.0f});
    // A second-order slope at 30 Hz under a 200 Hz corner loses about 33 dB, as (200 / 30) squared
    // is 44.
    EXPECT_LT(level_db_through(s, 30.0f), -30.0);
    EXPECT_NEAR(level_db_through(s, 200.0f), -3.0, 0.1);
    EXPECT_NEAR(level_db_through(s, 4000.0f), 0.0, 0.05);
}

TEST(ChannelStrip, FrameAddsToTheMixAndTheSendAndMoveTheMeters) {
    ChannelStrip s = new_channel_strip(48000.0f, {-1.0f, 0.0f, 0.25f});
    StripSums sums{0.1f, 0.2f, 0.0f, 0.0f};
    process_channel_strip(s, 0.5f, 0.5f, 0.8f, sums);
    // Hard left scales 0.5 by 1.18 to 0.59; the gain makes that 0.472 on top of the 0.1 already
    // there, and a quarter of it, 0.118, goes to the send. The meter reads 0.59, before the gain.
    EXPECT_NEAR(sums.mix_left, 0.1f + 0.8f * 0.5f * 1.18f, 1e-6f);
    EXPECT_NEAR(sums.mix_right, 0.2f, 1e-6f);
    EXPECT_NEAR(sums.send_left, 0.8f * 0.25f * 0.5f * 1.18f, 1e-6f);
    EXPECT_NEAR(s.meters.peak_left, 0.59f, 1e-6f);
    EXPECT_NEAR(s.meters.mean_square_left, 0.59f * 0.59f * (1.0f - s.meter_decay), 1e-7f);
    for (int i = 0; i < 48000; ++i) process_channel_strip(s, 0.0f, 0.0f, 1.0f, sums);
    EXPECT_LT(s.meters.peak_left, 0.59f * 0.05f);  // a second of silence: about 3.3 time constants
}

TEST(ChannelStrip, NonFiniteSamplesCountAsSilenceAndResetClears) {
    ChannelStrip a = new_channel_strip(48000.0f, {0.2f, 80.0f, 0.5f});
    ChannelStrip b = a;
    StripSums sa, sb;
    for (int i = 0; i < 2000; ++i) {
        const float x = std::sin(0.05f * i);
        // Seven frames are broken in one strip and silent in the other. A NaN that reached the
        // high-pass state would spoil the frames after it, so exact equality at the end shows that
        // none got in.
        const bool broken = i % 300 == 1;
        process_channel_strip(a, broken ? nan : x, broken ? inf : -x, 0.7f, sa);
        process_channel_strip(b, broken ? 0.0f : x, broken ? 0.0f : -x, 0.7f, sb);
    }
    EXPECT_EQ(sa.mix_left, sb.mix_left);
    EXPECT_EQ(sa.send_right, sb.send_right);
    EXPECT_EQ(a.meters, b.meters);
    reset_channel_strip(a);
    EXPECT_EQ(a.meters, StereoMeters{});
    EXPECT_EQ(a.high_pass[1].x1, 0.0f);
    EXPECT_EQ(a.high_pass[1].y2, 0.0f);
}

TEST(ChannelStrip, ProcessingAndConfiguringAllocateNothing) {
    ChannelStrip s = new_channel_strip(48000.0f, {});
    test_support::AllocationCounter counter;
    StripSums sums;
    for (int i = 0; i < 10000; ++i) {
        // Ten configurations raise the corner from 30 to 120 Hz in 10 Hz steps, each large enough
        // to force a new filter design.
        if (i % 1000 == 0) configure_channel_strip(s, {0.001f * i, 30.0f + 0.01f * i, 0.3f});
        process_channel_strip(s, std::sin(0.01f * i), 0.0f, 1.0f, sums);
    }
    reset_channel_strip(s);
    EXPECT_TRUE(std::isfinite(sums.mix_left));
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
