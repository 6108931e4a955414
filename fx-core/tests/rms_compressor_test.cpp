/*
 * Checks a compressor with two entry points that move one shared gain_db. compress_sample detects
 * level from a 100 ms window and the sample's peak, while compress_stereo_linked uses the louder
 * side's peak and leaves the window alone. The constructor turns attack and release times into
 * per-sample steps; mode, knee, makeup and hold are written into the record afterwards. Expected
 * gains are worked out in dB from threshold and ratio.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "fx-core/compressor/engine.hpp"
#include "test-support/allocation_counter.hpp"
#include "test_signals.hpp"

namespace {

using namespace fx_core;
using fx_test::inf;
using fx_test::nan;

TEST(RmsCompressor, WindowHoldsOneHundredMilliseconds) {
    const struct {
        float rate;
        std::size_t window;
    } cases[] = {{44100.0f, 4410}, {48000.0f, 4800}, {4.0f, 1}, {0.0f, 1}, {nan, 4800}, {22050.0f, 2205}};
    // The window is a tenth of the rate in samples, with a minimum of one: 4 Hz would give 0.4 and
    // still gets 1. A NaN rate is treated as 48000, hence 4800.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(new_rms_compressor(c.rate, -20.0f, 4.0f, 5.0f, 50.0f).window.size(), c.window);
    }
}

TEST(RmsCompressor, NonFiniteParametersKeepTheirDefaults) {
    const RmsCompressor c = new_rms_compressor(48000.0f, nan, inf, nan, -inf);
    EXPECT_EQ(c.threshold_db, -20.0f);
    EXPECT_EQ(c.ratio, 4.0f);
    EXPECT_EQ(c.attack, 0.0f);
    EXPECT_EQ(c.release, 0.0f);
    EXPECT_EQ(new_rms_compressor(48000.0f, -10.0f, 0.5f, 1.0f, 1.0f).ratio, 1.0f);
    // Times below 0.01 ms, or under one sample, step at 1 - 1/e.
    EXPECT_NEAR(new_rms_compressor(48000.0f, -10.0f, 2.0f, 0.0f, 0.001f).attack, 1.0f - std::exp(-1.0f), 1e-6f);
    // 10 ms at 48000 Hz is 480 samples, so the step is 1 - exp(-1/480), about 0.0021.
    EXPECT_NEAR(new_rms_compressor(48000.0f, -10.0f, 2.0f, 10.0f, 1.0f).attack, 1.0f - std::exp(-1.0f / 480.0f), 1e-7f);
}

// Output level for a steady input of `level` (a constant, so RMS = peak).
float settled_gain_db(RmsCompressor c, float level) {
    float y = 0.0f;
    // One second at 48000 Hz fills the 4800-sample window ten times over, so its RMS has reached
    // the input level before the last output is read.
    for (int i = 0; i < 48000; ++i) y = compress_sample(c, level);
    return 20.0f * std::log10(y / level);
}

TEST(RmsCompressor, GainChangeByModeAndKnee) {
    const struct {
        std::uint8_t mode;
        float knee, ratio, level_db, gain_db;
    } cases[] = {
        {0, 0.0f, 4.0f, -6.0f, -10.5f},   // hard knee above the -20 dB threshold
        {0, 0.0f, 4.0f, -30.0f, 0.0f},    // below
        {0, 0.0f, 1.0f, 0.0f, 0.0f},      // ratio 1
        {0, 6.0f, 4.0f, -20.0f, -1.125f}, // inside the 12 dB soft knee: (6^2 / 24) x 0.75
        {0, 6.0f, 4.0f, -14.0f, -4.5f},   // where it joins the straight part
        {2, 0.0f, 4.0f, -25.0f, -80.0f},  // gate
        {2, 0.0f, 4.0f, -15.0f, 0.0f},
        {3, 0.0f, 2.0f, -30.0f, -5.0f},   // downward expander
        {3, 0.0f, 2.0f, -10.0f, 0.0f},
    };
    // In mode 0 the reduction is the excess over the threshold times 1 - 1/ratio: -6 dB is 14 dB
    // over, and 14 x 0.75 = 10.5. knee_db is half the knee's width, so 6 spans -26 to -14 dB. The
    // expander applies the same factor below the threshold: 10 dB under at ratio 2 gives -5, not
    // -10.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.knee << " " << c.ratio << " " << c.level_db);
        RmsCompressor comp = new_rms_compressor(48000.0f, -20.0f, c.ratio, 0.01f, 0.01f);
        comp.mode = c.mode;
        comp.knee_db = c.knee;
        EXPECT_NEAR(settled_gain_db(comp, std::pow(10.0f, c.level_db / 20.0f)), c.gain_db, 2e-3f);
    }
}

TEST(RmsCompressor, DetectorMixesWindowRmsWithSeventyPercentOfThePeak) {
    // A single spike: the peak term sees it at once, the window average barely does.
    RmsCompressor c = new_rms_compressor(1000.0f, -20.0f, 100.0f, 0.01f, 1000.0f);
    EXPECT_EQ(c.window.size(), 100u);
    const float y = compress_sample(c, 1.0f);
    // Level 0.7 (-3.1 dB) drives nearly 17 dB of reduction, reached at the first step (1 - 1/e).
    const float expected = -(1.0f - 0.01f) * (20.0f * std::log10(0.7f) + 20.0f) * (1.0f - std::exp(-1.0f));
    // The window RMS of this spike is sqrt(1/100) = 0.1, yet the expected level is exactly 0.7, so
    // the RMS adds nothing when the peak term is larger. The result is about -10.6 dB.
    EXPECT_NEAR(20.0f * std::log10(y), expected, 1e-3f);
}

TEST(RmsCompressor, RunningSumIsExactAfterEachWindowCycle) {
    RmsCompressor c = new_rms_compressor(1000.0f, -20.0f, 2.0f, 1.0f, 10.0f);
    const std::vector<float> x = fx_test::sine(37.0f, 1000.0f, 1000, 0.9f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        compress_sample(c, x[i]);
        if ((i + 1) % c.window.size() == 0) {
            EXPECT_EQ(c.position, 0u);
            // The 0.0 start makes accumulate add in double. The comparison is exact, so a float
            // start would round differently, and rounding left over from sliding the sum must be
            // gone at each wrap.
            EXPECT_EQ(c.sum, std::accumulate(c.window.begin(), c.window.end(), 0.0));
        }
    }
}

TEST(RmsCompressor, SilenceReleasesToMakeupGain) {
    RmsCompressor c = new_rms_compressor(48000.0f, -30.0f, 8.0f, 1.0f, 20.0f);
    c.makeup = 2.0f;
    for (int i = 0; i < 4800; ++i) compress_sample(c, 0.9f);
    EXPECT_LT(c.gain_db, -20.0f);
    for (int i = 0; i < 48000; ++i) compress_sample(c, 0.0f);
    // The second of silence is 50 release times, so the reduction is gone and the ratio of output
    // to input is the makeup factor alone.
    EXPECT_NEAR(compress_sample(c, 0.01f) / 0.01f, 2.0f, 1e-4f);  // below the threshold
}

TEST(RmsCompressor, ReleaseTowardATargetBelowTheFloorIsHalfAsFastAgain) {
    for (std::uint8_t mode : {0, 3}) {
        SCOPED_TRACE(int(mode));
        RmsCompressor c = new_rms_compressor(48000.0f, -60.0f, 100.0f, 1.0f, 10.0f);
        c.mode = mode;
        c.gain_db = -80.0f;
        compress_stereo_linked(c, 1.0f, 0.0f);  // 0 dB: compressor target -59.4, expander 0
        const float G = mode == 0 ? -0.99f * 60.0f : 0.0f;
        // Release is about 0.00208 per sample here. The compressor moves by 20.6 x 0.00312, about
        // 0.064 dB, and the expander by 80 x 0.00208, about 0.167 dB. The cap at 1 keeps a very
        // short release from overshooting the target.
        const float k = mode == 0 ? std::min(1.5f * c.release, 1.0f) : c.release;
        EXPECT_NEAR(c.gain_db, -80.0f + (G + 80.0f) * k, 1e-4f);
    }
}

TEST(RmsCompressor, HoldDelaysTheRelease) {
    RmsCompressor c = new_rms_compressor(48000.0f, -30.0f, 8.0f, 0.01f, 1.0f);
    c.hold_length = 50;
    compress_stereo_linked(c, 0.9f, 0.1f);
    const float held = c.gain_db;
    // Exactly hold_length silent samples leave the gain untouched; the next one starts the
    // release.
    for (int i = 0; i < 50; ++i) compress_stereo_linked(c, 0.0f, 0.0f);
    EXPECT_EQ(c.gain_db, held);
    compress_stereo_linked(c, 0.0f, 0.0f);
    EXPECT_GT(c.gain_db, held);
}

TEST(RmsCompressor, StereoEntryLinksThePeakAndLeavesTheWindow) {
    RmsCompressor c = new_rms_compressor(48000.0f, -20.0f, 4.0f, 0.01f, 0.01f);
    std::pair<float, float> y;
    for (int i = 0; i < 100; ++i) y = compress_stereo_linked(c, 0.05f, -0.5f);
    EXPECT_EQ(c.sum, 0.0);
    EXPECT_EQ(c.position, 0u);
    // The right side is louder, so it sets the gain for both: 0.5 is -6.02 dB, 13.98 over the
    // threshold, giving about -10.5 dB. The peak counts in full here, without the 0.7 factor.
    const float g = y.second / -0.5f;
    EXPECT_NEAR(20.0f * std::log10(g), -0.75f * (20.0f * std::log10(0.5f) + 20.0f), 1e-3f);
    EXPECT_NEAR(y.first, 0.05f * g, 1e-7f);
    // The single-channel entry moves the same gain.
    const float shared = c.gain_db;
    compress_sample(c, 0.0f);
    EXPECT_NE(c.gain_db, shared);
}

TEST(RmsCompressor, NonFiniteSamplesCountAsSilence) {
    RmsCompressor a = new_rms_compressor(48000.0f, -30.0f, 6.0f, 2.0f, 40.0f);
    RmsCompressor b = a;
    for (int i = 0; i < 20000; ++i) {
        const float x = 0.5f * std::sin(0.01f * i);
        const bool broken = i % 777 == 5;
        const float ya = compress_sample(a, broken ? (i % 2 ? nan : inf) : x);
        const float yb = compress_sample(b, broken ? 0.0f : x);
        ASSERT_EQ(ya, yb) << i;
        // Only the left side is broken, and b keeps -x on the right, so a bad sample must be
        // replaced alone rather than silencing the whole frame.
        const auto pa = compress_stereo_linked(a, broken ? nan : x, -x);
        const auto pb = compress_stereo_linked(b, broken ? 0.0f : x, -x);
        ASSERT_EQ(pa, pb) << i;
    }
    EXPECT_TRUE(std::isfinite(a.sum));
}

TEST(RmsCompressor, ProcessingAllocatesNothing) {
    RmsCompressor c = new_rms_compressor(48000.0f, -20.0f, 4.0f, 5.0f, 50.0f);
    test_support::AllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 20000; ++i) sum += compress_sample(c, std::sin(0.02f * i)) + compress_stereo_linked(c, 0.1f, 0.2f).first;
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
