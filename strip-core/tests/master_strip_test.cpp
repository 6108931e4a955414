/*
 * Checks the master strip stage by stage and then as a whole chain. Most tests begin with a
 * neutral setup and switch on the one stage they look at, so that the output can be predicted or
 * compared with a second strip. Exact comparisons show that a stage was skipped or that two states
 * agree, while level measurements sum the energy of input and output after a settling time. The
 * last tests cover reset, broken samples and allocation with several stages running.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "strip-core/master.hpp"
#include "test-support/allocation_counter.hpp"

namespace {

using namespace strip_core;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The rate is fixed at 48000, so a strip fed with this must run at 48000 for the frequencies to
// hold.
float sine(float hz, int i) { return static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0)); }

// Everything that colours the mix switched off.
MasterStripParams neutral() {
    // Equaliser, saturation, width and mono low end are neutral by default, so only these two need
    // changing. The 20 Hz input filter and the limiter still run.
    MasterStripParams p;
    p.reverb_return = 0.0f;
    p.compressor_enabled = 0;
    return p;
}

TEST(MasterStrip, ParamsAreSanitised) {
    // The thirteen floats take their defaults, while the last three values, the reserved byte and
    // the two switches, must come through as given.
    MasterStripParams all_nan{nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, 7, 0, 1};
    MasterStripParams expected;
    expected.reserved = 7;
    expected.enabled = 0;
    EXPECT_EQ(sanitize_master_strip(all_nan), expected);
    const MasterStripParams high{1.0f, 1.0f, 1.0f, 9.0f, 9.0f, 9.0f, 2.0f, 3.0f, 300.0f, 0.0f, 10.0f, 9.0f, 1.0f};
    const MasterStripParams high_kept{0.6f, 0.92f, 0.95f, 6.0f, 4.0f, 6.0f, 1.0f, 1.6f, 220.0f, -4.0f, 6.0f, 6.0f, 0.99f};
    EXPECT_EQ(sanitize_master_strip(high), high_kept);
    // The mono corner of 40 lies above the off limit of 20, so it rises to 60 and does not switch
    // off.
    const MasterStripParams low{-1.0f, 0.0f, 0.0f, -9.0f, -9.0f, -9.0f, -1.0f, 0.0f, 40.0f, -90.0f, 1.0f, -9.0f, 0.0f};
    const MasterStripParams low_kept{0.0f, 0.15f, 0.1f, -6.0f, -6.0f, -6.0f, 0.0f, 0.5f, 60.0f, -30.0f, 1.2f, -3.0f, 0.5f};
    EXPECT_EQ(sanitize_master_strip(low), low_kept);
    MasterStripParams mono;
    mono.mono_below_hz = 20.0f;
    EXPECT_EQ(sanitize_master_strip(mono).mono_below_hz, 0.0f);
}

TEST(MasterStrip, ConfigureReachesTheReverbAndTheCompressor) {
    MasterStripParams p;
    p.reverb_feedback = 0.8f;
    p.reverb_damping = 0.2f;
    p.compressor_threshold_db = -20.0f;
    p.compressor_ratio = 4.0f;
    p.compressor_makeup_db = 2.0f;
    const MasterStrip s = new_master_strip(44100.0f, p);
    EXPECT_EQ(s.reverb.feedback, 0.8f);
    EXPECT_EQ(s.reverb.damping, 0.2f);
    // Attack, release and knee are not parameters of the strip; 14, 110 and 5 are the constants
    // that configuring passes on.
    EXPECT_EQ(s.compressor.settings, (fx_core::CompressorSettings{-20.0f, 4.0f, 14.0f, 110.0f, 5.0f, 2.0f}));
    EXPECT_EQ(s.limiter.ceiling, 0.94f);
}

TEST(MasterStrip, DisabledPassesTheMixClamped) {
    MasterStripParams p;
    p.enabled = 0;
    MasterStrip s = new_master_strip(48000.0f, p);
    // Exact equality holds because no filter touches the signal, and the full-scale sends leave no
    // trace in the output.
    EXPECT_EQ(process_master_strip(s, 0.3f, -0.7f, 1.0f, 1.0f), std::make_pair(0.3f, -0.7f));
    EXPECT_EQ(process_master_strip(s, 1.5f, -4.0f, 0.0f, 0.0f), std::make_pair(1.0f, -1.0f));
    // An infinite sample turns into silence before the clamp, so it gives 0 and not full scale.
    EXPECT_EQ(process_master_strip(s, nan, inf, 0.0f, 0.0f), std::make_pair(0.0f, 0.0f));
}

TEST(MasterStrip, EqualiserGainsUnderAHundredthDecibelAreSkipped) {
    MasterStripParams tiny = neutral();
    tiny.low_shelf_db = 0.04f;
    tiny.low_mid_db = -0.04f;
    // The gain must be greater than 0.05 dB for the stage to run, so this value sits just on the
    // skipped side.
    tiny.high_shelf_db = 0.05f;
    MasterStrip a = new_master_strip(48000.0f, tiny);
    MasterStrip b = new_master_strip(48000.0f, neutral());
    for (int i = 0; i < 4800; ++i) {
        const float x = 0.4f * sine(97.0f, i), y = 0.3f * sine(5000.0f, i);
        // Even a nearly flat filter would round differently, so bit-equal output shows that the
        // three sections were skipped.
        ASSERT_EQ(process_master_strip(a, x, y, 0.0f, 0.0f), process_master_strip(b, x, y, 0.0f, 0.0f));
    }
    MasterStripParams shelf = neutral();
    shelf.low_shelf_db = 6.0f;
    MasterStrip c = new_master_strip(48000.0f, shelf);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const float x = 0.1f * sine(40.0f, i);
        const float y = process_master_strip(c, x, x, 0.0f, 0.0f).first;
        if (i > 24000) in += double(x) * x, out += double(y) * y;
    }
    // At 40 Hz the shelf is a little short of its full gain, and the 20 Hz input filter takes off
    // about 0.26 dB more.
    EXPECT_NEAR(10.0 * std::log10(out / in), 5.4, 0.5);  // near the shelf's full 6 dB
}

TEST(MasterStrip, UnitWidthWithoutMonoLowEndLeavesTheImageAlone) {
    MasterStrip s = new_master_strip(48000.0f, neutral());
    // Nothing may leak into the silent right side, which holds exactly because the mid and side
    // step is skipped at width 1.
    for (int i = 0; i < 4800; ++i) ASSERT_EQ(process_master_strip(s, 0.5f * sine(300.0f, i), 0.0f, 0.0f, 0.0f).second, 0.0f);
    MasterStripParams wide = neutral();
    wide.width = 1.5f;
    MasterStrip w = new_master_strip(48000.0f, wide);
    float right = 0.0f;
    for (int i = 0; i < 4800; ++i) right = std::max(right, std::fabs(process_master_strip(w, 0.5f * sine(300.0f, i), 0.0f, 0.0f, 0.0f).second));
    EXPECT_NEAR(right, 0.5f * 0.25f, 0.01f);  // R = M - 1.5 S = L (1 - 1.5) / 2
}

// Level of the side signal that comes out of a pure side input at `hz`.
double side_gain_db(float mono_below_hz, float hz) {
    MasterStripParams p = neutral();
    p.mono_below_hz = mono_below_hz;
    MasterStrip s = new_master_strip(48000.0f, p);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const float x = 0.3f * sine(hz, i);
        // Opposite signs make the mid zero and the side equal to x, and half the output difference
        // recovers the side.
        const auto [l, r] = process_master_strip(s, x, -x, 0.0f, 0.0f);
        if (i > 24000) in += double(x) * x, out += double((l - r) / 2.0f) * ((l - r) / 2.0f);
    }
    return 10.0 * std::log10(out / in);
}

TEST(MasterStrip, MonoBelowTheCornerRemovesTheLowSide) {
    // At 40 Hz a second-order filter with its corner at 150 Hz takes off about 23 dB.
    EXPECT_LT(side_gain_db(150.0f, 40.0f), -20.0);
    EXPECT_NEAR(side_gain_db(150.0f, 3000.0f), 0.0, 0.05);
    EXPECT_NEAR(side_gain_db(0.0f, 40.0f), 0.0, 0.3);  // only the 20 Hz input filter
}

TEST(MasterStrip, SaturationBlendsATanhCurve) {
    MasterStripParams p = neutral();
    p.saturation = 0.6f;
    MasterStrip sat = new_master_strip(48000.0f, p);
    MasterStrip clean = new_master_strip(48000.0f, neutral());
    // The clean strip yields the first frame after the same input filter, which is exactly what
    // the saturation stage receives in the other strip. Both results stay under the 0.94 ceiling,
    // so the limiter does not disturb the comparison.
    const float y = process_master_strip(clean, 0.8f, 0.2f, 0.0f, 0.0f).first;
    const float k = 1.0f + 1.15f * 0.6f, a = 0.55f * 0.6f;
    EXPECT_NEAR(process_master_strip(sat, 0.8f, 0.2f, 0.0f, 0.0f).first,
                (1.0f - a) * y + a * std::tanh(k * y) / std::tanh(k), 1e-6f);
}

TEST(MasterStrip, LimiterScalesATwiceTooLoudPeakByHalf) {
    MasterStripParams p = neutral();
    p.limiter_ceiling = 0.5f;
    MasterStrip s = new_master_strip(48000.0f, p);
    process_master_strip(s, 0.0f, 0.0f, 0.0f, 0.0f);
    // The input filter passes a step at nearly full size on its first sample.
    const float through = s.input_filter[0].b0 * 1.0f;
    // With an empty history the filter's first output is b0 times the input, so dividing by b0
    // puts exactly 1 and 0.25 into the limiter. A ceiling of 0.5 then needs a gain of 0.5 within
    // that same frame, and the quieter side follows it to 0.125.
    const auto [l, r] = process_master_strip(s, 1.0f / through, 0.25f / through, 0.0f, 0.0f);
    EXPECT_NEAR(s.limiter.gain, 0.5f, 1e-5f);
    EXPECT_NEAR(l, 0.5f, 1e-5f);
    EXPECT_NEAR(r, 0.125f, 1e-5f);
}

TEST(MasterStrip, FullScaleSquareWaveNeverExceedsTheCeiling) {
    for (float ceiling : {0.5f, 0.94f, 0.99f}) {
        SCOPED_TRACE(ceiling);
        MasterStripParams p;  // reverb, compressor and saturation on
        p.saturation = 0.5f;
        p.reverb_return = 0.6f;
        p.width = 1.6f;
        p.low_shelf_db = 6.0f;
        p.limiter_ceiling = ceiling;
        MasterStrip s = new_master_strip(48000.0f, p);
        float loudest = 0.0f;
        for (int i = 0; i < 96000; ++i) {
            // Sixty samples per half wave make 400 Hz. With opposite signs on the two sides the
            // signal is all side, so the width of 1.6 drives it well over the ceiling.
            const float x = (i / 60) % 2 ? 1.0f : -1.0f;
            const auto [l, r] = process_master_strip(s, x, -x, x, x);
            loudest = std::max({loudest, std::fabs(l), std::fabs(r)});
        }
        EXPECT_LE(loudest, ceiling);
        // The lower bound shows that the limiter was really working and that the output was not
        // merely quiet.
        EXPECT_GT(loudest, ceiling * 0.99f);
    }
}

TEST(MasterStrip, ReverbReturnAddsATail) {
    auto tail = [](float ret) {
        MasterStripParams p = neutral();
        p.reverb_return = ret;
        MasterStrip s = new_master_strip(48000.0f, p);
        double energy = 0.0;
        for (int i = 0; i < 48000; ++i) {
            const float x = i < 480 ? 0.5f * sine(1000.0f, i) : 0.0f;
            const float y = process_master_strip(s, x, x, x, x).first;
            // The burst lasts 10 ms and counting starts after 100 ms, when the direct sound has
            // all but died away and mainly the reverb is left.
            if (i > 4800) energy += double(y) * y;
        }
        return energy;
    };
    EXPECT_EQ(tail(0.001f), tail(0.0f));  // at most 0.001 counts as off
    EXPECT_GT(tail(0.3f), tail(0.0f) * 1e4);
}

TEST(MasterStrip, ResetClearsTheStatesAndReturnsTheLimiterToUnity) {
    MasterStripParams p;
    p.mono_below_hz = 100.0f;
    MasterStrip s = new_master_strip(48000.0f, p);
    for (int i = 0; i < 20000; ++i) process_master_strip(s, 2.0f * sine(50.0f, i), sine(70.0f, i), 0.5f, 0.5f);
    // Both gains must have moved before the reset, or the checks after it would pass without
    // proving anything.
    ASSERT_LT(s.limiter.gain, 1.0f);
    ASSERT_LT(s.compressor.gain_reduction_db, 0.0f);
    reset_master_strip(s);
    EXPECT_EQ(s.limiter.gain, 1.0f);
    EXPECT_EQ(s.compressor.gain_reduction_db, 0.0f);
    EXPECT_EQ(s.input_filter[0].y1, 0.0f);
    EXPECT_EQ(s.side_high_pass.x1, 0.0f);
    EXPECT_EQ(s.reverb.tank_lines[0].nonzero, 0u);
    // Afterwards it runs as a fresh strip.
    MasterStrip fresh = new_master_strip(48000.0f, p);
    for (int i = 0; i < 2000; ++i) {
        const float x = 0.3f * sine(440.0f, i);
        // Equal output over 2000 frames also covers the states not looked at one by one, since a
        // leftover in a filter or the reverb would show up here.
        ASSERT_EQ(process_master_strip(s, x, -x, x, 0.0f), process_master_strip(fresh, x, -x, x, 0.0f));
    }
}

TEST(MasterStrip, NonFiniteSamplesNeverStick) {
    MasterStripParams p;
    p.mono_below_hz = 120.0f;
    p.saturation = 0.4f;
    MasterStrip a = new_master_strip(48000.0f, p);
    MasterStrip b = a;
    for (int i = 0; i < 10000; ++i) {
        const float x = 0.4f * sine(220.0f, i);
        const bool broken = i % 997 == 3;
        // Eleven frames carry NaN, minus infinity and infinity on three of the inputs, while the
        // other strip gets zeros there. Comparing every frame catches a bad value as soon as it
        // reaches a filter, the reverb or a gain.
        const auto ya = process_master_strip(a, broken ? nan : x, broken ? -inf : x, broken ? inf : x, x);
        const auto yb = process_master_strip(b, broken ? 0.0f : x, broken ? 0.0f : x, broken ? 0.0f : x, x);
        ASSERT_EQ(ya, yb) << i;
    }
    EXPECT_EQ(a.meters, b.meters);
}

TEST(MasterStrip, ProcessingConfiguringAndResettingAllocateNothing) {
    MasterStrip s = new_master_strip(48000.0f, {});
    MasterStripParams next;
    // The mono low end and saturation are off at first, so frames after the change also cover
    // stages that were skipped before.
    next.mono_below_hz = 90.0f;
    next.saturation = 0.3f;
    // Created after the strip, because only configuring, processing and resetting are meant to run
    // without allocating.
    test_support::AllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        if (i == 5000) configure_master_strip(s, next);
        if (i == 15000) reset_master_strip(s);
        sum += process_master_strip(s, sine(330.0f, i), sine(331.0f, i), 0.2f, 0.1f).first;
    }
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
