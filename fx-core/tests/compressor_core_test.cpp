/*
 * Checks the compressor core, the peak limiter and the bus that chains them, by feeding levels or
 * frames one sample at a time and reading the state kept in their structs. The tests build their
 * processors at 48 kHz, and those that look at gain run them long enough to settle before
 * comparing with fixed numbers. Hold length, maximum reduction and slow release amount are written
 * straight into the structs, not passed through the settings record. Compressor reduction is in dB
 * and zero or negative, while the limiter's gain is a linear factor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fx-core/compressor/bus.hpp"
#include "fx-core/compressor/core.hpp"
#include "fx-core/compressor/limiter.hpp"
#include "test-support/allocation_counter.hpp"
#include "test_signals.hpp"

namespace {

using namespace fx_core;
using fx_test::inf;
using fx_test::nan;

float db(float gain) { return 20.0f * std::log10(gain); }

// The gain change the core settles at for a steady level.
float settled_reduction_db(CompressorSettings s, float level_db) {
    CompressorCore core = new_compressor_core(48000.0f, s);
    float g = 1.0f;
    // 200000 samples are about 4.2 s at 48 kHz, far longer than the 5 ms attack and 50 ms release
    // the caller passes, so the last gain is the settled one.
    for (int i = 0; i < 200000; ++i) g = compress_gain_at_level(core, level_db);
    // The returned gain includes makeup; dividing by it leaves the reduction alone.
    return db(g / core.makeup);
}

TEST(CompressorCore, GainComputerWithSoftKnee) {
    const struct {
        float threshold, ratio, knee, level, reduction;
    } cases[] = {
        {-20, 4, 6, -20, -0.5625f},  // inside the knee
        {-20, 4, 6, -14, -4.5f},     // where the knee joins the straight line
        {-20, 4, 6, -23.1f, 0.0f},   // below the knee
        {-20, 4, 0, -10, -7.5f},     // hard knee
        {-20, 1, 6, 0, 0.0f},        // ratio 1 never reduces
        {-20, 100, 0, 0, -19.8f},    // nearly a limiter
        {-40, 2, 10, -40, -0.625f},
    };
    // The expected numbers follow a knee centred on the threshold, knee/2 dB to either side. At
    // the threshold itself the reduction is (1/ratio - 1) * (knee/2)^2 / (2 * knee), so ratio 4
    // and knee 6 give -0.75 * 9 / 12 = -0.5625. Past the knee it is (1/ratio - 1) times the
    // excess: -10 dB against -20 gives -0.75 * 10 = -7.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << c.ratio << " " << c.knee << " " << c.level);
        EXPECT_NEAR(settled_reduction_db({c.threshold, c.ratio, 5.0f, 50.0f, c.knee, 0.0f}, c.level), c.reduction,
                    1e-3f);
    }
}

TEST(CompressorCore, SettingsTakeDefaultsAndClampsInTheCallersRecord) {
    // Non-finite values turn into defaults and are not clamped: an infinite ratio becomes 4, not
    // the upper limit of 100.
    CompressorSettings s{nan, inf, -inf, nan, nan, nan};
    CompressorCore core = new_compressor_core(48000.0f, {});
    configure_compressor(core, s);
    EXPECT_EQ(s, (CompressorSettings{-20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f}));
    // Every field lies under its lower limit here, and above its upper limit in the next round.
    s = {-500.0f, 0.5f, 0.0f, 0.0f, -1.0f, -60.0f};
    configure_compressor(core, s);
    EXPECT_EQ(s, (CompressorSettings{-120.0f, 1.0f, 0.01f, 1.0f, 0.0f, -24.0f}));
    s = {20.0f, 1000.0f, 5000.0f, 1e6f, 100.0f, 100.0f};
    configure_compressor(core, s);
    EXPECT_EQ(s, (CompressorSettings{0.0f, 100.0f, 1000.0f, 5000.0f, 48.0f, 48.0f}));
    EXPECT_EQ(core.settings, s);
    // Makeup is stored as a linear factor, about 251.2 for 48 dB, hence the wider tolerance.
    EXPECT_NEAR(core.makeup, std::pow(10.0f, 48.0f / 20.0f), 1e-2f);
}

TEST(CompressorCore, AttackThenHoldThenRelease) {
    CompressorCore core = new_compressor_core(48000.0f, {-20.0f, 4.0f, 1.0f, 10.0f, 0.0f, 0.0f});
    core.hold_length = 100;
    // 100 ms against a 1 ms attack settles fully: 20 dB over the threshold at ratio 4 gives 20 *
    // (1/4 - 1) = -15 dB.
    for (int i = 0; i < 4800; ++i) compress_gain_at_level(core, 0.0f);
    EXPECT_NEAR(core.gain_reduction_db, -15.0f, 1e-3f);
    // Configure keeps the state.
    CompressorSettings same = core.settings;
    // Takes a copy because configure writes the sanitised values back into the record it is given.
    configure_compressor(core, same);
    EXPECT_NEAR(core.gain_reduction_db, -15.0f, 1e-3f);
    // Exactly hold_length quiet samples keep the reduction; the next one is the first to release.
    for (int i = 0; i < 100; ++i) compress_gain_at_level(core, -60.0f);
    EXPECT_NEAR(core.gain_reduction_db, -15.0f, 1e-3f);  // held
    compress_gain_at_level(core, -60.0f);
    EXPECT_GT(core.gain_reduction_db, -15.0f);
    for (int i = 0; i < 48000; ++i) compress_gain_at_level(core, -60.0f);
    EXPECT_NEAR(core.gain_reduction_db, 0.0f, 1e-4f);
}

TEST(CompressorCore, MaximumReductionAndSlowRelease) {
    CompressorCore limited = new_compressor_core(48000.0f, {-40.0f, 100.0f, 1.0f, 10.0f, 0.0f, 0.0f});
    // The limit is a positive number of dB although the reduction is negative. Without it this
    // setting would reach 40 * (1/100 - 1) = -39.6 dB.
    limited.max_reduction_db = 6.0f;
    for (int i = 0; i < 4800; ++i) compress_gain_at_level(limited, 0.0f);
    EXPECT_NEAR(limited.gain_reduction_db, -6.0f, 1e-3f);

    // After heavy reduction the slow release recovers later than the plain one.
    auto recovered_after = [](float amount) {
        CompressorCore c = new_compressor_core(48000.0f, {-40.0f, 20.0f, 1.0f, 50.0f, 0.0f, 0.0f});
        c.slow_release_amount = amount;
        for (int i = 0; i < 48000; ++i) compress_gain_at_level(c, 0.0f);
        // Counts samples until less than 1 dB of reduction is left. The bound of 480000 samples,
        // 10 s, ends the loop if the gain fails to recover.
        int n = 0;
        while (c.gain_reduction_db < -1.0f && n < 480000) compress_gain_at_level(c, -80.0f), ++n;
        return n;
    };
    // Integer arithmetic: the slow release has to take more than 1.3 times as long.
    EXPECT_GT(recovered_after(1.0f), recovered_after(0.0f) * 13 / 10);
}

TEST(CompressorCore, NonFiniteFramesCountAsSilence) {
    CompressorCore a = new_compressor_core(48000.0f, {-30.0f, 8.0f, 1.0f, 20.0f, 6.0f, 3.0f});
    // Both cores start from the same state, so exact equality of the gains shows that a broken
    // frame leaves the same trace as a silent one.
    CompressorCore b = a;
    for (int i = 0; i < 2000; ++i) {
        const float x = 0.8f * std::sin(0.05f * i);
        const bool broken = i % 97 == 0;
        const float ga = compress_gain(a, broken ? nan : x, broken ? inf : -x);
        const float gb = compress_gain(b, broken ? 0.0f : x, broken ? 0.0f : -x);
        ASSERT_TRUE(std::isfinite(ga));
        ASSERT_EQ(ga, gb);
    }
    // With neither channel finite the level falls to the silence floor of -120 dB.
    EXPECT_EQ(frame_level_db(inf, nan), -120.0f);
}

TEST(PeakLimiter, ConfigurationClamps) {
    const struct {
        float ceiling, release, kept_ceiling, kept_release;
    } cases[] = {
        {0.5f, 100.0f, 0.5f, 100.0f}, {0.0f, 0.0f, 0.01f, 1.0f}, {2.0f, 1e5f, 1.0f, 5000.0f},
        {nan, nan, 0.95f, 60.0f},     {inf, -inf, 0.95f, 60.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ceiling << " " << c.release);
        PeakLimiter l = new_peak_limiter(48000.0f);
        configure_limiter(l, c.ceiling, c.release);
        EXPECT_EQ(l.ceiling, c.kept_ceiling);
        // kept_release * 48 is the release time in samples: 60 ms is 2880, so the coefficient is 1
        // - exp(-1/2880). The slow release uses six times that length.
        EXPECT_NEAR(l.release_coefficient, 1.0f - std::exp(-1.0f / (c.kept_release * 48.0f)), 1e-7f);
        EXPECT_NEAR(l.slow_release_coefficient, 1.0f - std::exp(-1.0f / (6.0f * c.kept_release * 48.0f)), 1e-7f);
    }
}

TEST(PeakLimiter, FullScaleSquareWaveNeverExceedsTheCeiling) {
    for (float ceiling : {0.5f, 0.94f, 0.99f}) {
        SCOPED_TRACE(ceiling);
        PeakLimiter l = new_peak_limiter(48000.0f);
        configure_limiter(l, ceiling, 60.0f);
        float loudest = 0.0f;
        for (int i = 0; i < 48000; ++i) {
            const float x = (i / 50) % 2 ? 1.0f : -1.0f;  // 480 Hz, 0 dBFS
            const auto [yl, yr] = limit_frame(l, x, -x);
            loudest = std::max({loudest, std::fabs(yl), std::fabs(yr)});
        }
        // No tolerance on the upper side, since rounding in gain times sample must not push the
        // output past the ceiling. The second check keeps the limiter from passing by simply being
        // too quiet.
        EXPECT_LE(loudest, ceiling);
        EXPECT_NEAR(loudest, ceiling, 1e-6f);
    }
}

TEST(PeakLimiter, InstantAttackHoldAndReleaseTowardUnity) {
    PeakLimiter l = new_peak_limiter(48000.0f);
    configure_limiter(l, 0.5f, 10.0f);
    l.hold_length = 10;
    // One gain serves both channels. The louder one sets it to 0.5 / 1.0, which also halves the
    // quiet channel from 0.25 to 0.125.
    const auto [yl, yr] = limit_frame(l, 1.0f, 0.25f);  // twice the ceiling
    EXPECT_EQ(l.gain, 0.5f);
    EXPECT_EQ(yl, 0.5f);
    EXPECT_EQ(yr, 0.125f);
    for (int i = 0; i < 10; ++i) limit_frame(l, 0.1f, 0.1f);
    EXPECT_EQ(l.gain, 0.5f);  // held
    // The eleventh quiet frame, one past the hold length, is where the release begins.
    limit_frame(l, 0.1f, 0.1f);
    EXPECT_GT(l.gain, 0.5f);
    for (int i = 0; i < 48000; ++i) limit_frame(l, 0.1f, 0.1f);
    // Exact equality: the release must arrive at 1, not stop just short of it.
    EXPECT_EQ(l.gain, 1.0f);
    const auto [nl, nr] = limit_frame(l, nan, -inf);
    EXPECT_EQ(nl, 0.0f);
    EXPECT_EQ(nr, 0.0f);
}

TEST(BusDynamics, MessagesSwitchTheCompressorAndAlwaysKeepTheLimiter) {
    BusDynamics bus = new_bus_dynamics(48000.0f);
    BusDynamicsSettings on{true, {-30.0f, 10.0f, 1.0f, 100.0f, 0.0f, 0.0f}, 0.8f, 50.0f};
    configure_bus_dynamics(bus, on);
    ASSERT_TRUE(bus.compressor_present);
    // 0.5 is about -6 dB, 24 dB over the threshold; ratio 10 settles near -21.6 dB, well under the
    // -10 checked below.
    for (int i = 0; i < 4800; ++i) process_bus_frame(bus, 0.5f, 0.5f);
    const float reduction = bus.compressor.gain_reduction_db;
    EXPECT_LT(reduction, -10.0f);
    configure_bus_dynamics(bus, on);  // the state continues
    EXPECT_EQ(bus.compressor.gain_reduction_db, reduction);

    BusDynamicsSettings off = on;
    off.compressor_enabled = false;
    off.limiter_ceiling = 0.3f;
    configure_bus_dynamics(bus, off);
    EXPECT_FALSE(bus.compressor_present);
    // The first frame after the change already meets the new ceiling of 0.3, with no compressor in
    // the path.
    const auto [l, r] = process_bus_frame(bus, 0.9f, -0.9f);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.3f);

    // Disabling dropped the compressor's state, so none of the earlier reduction may come back.
    configure_bus_dynamics(bus, on);  // re-enabled: a fresh core
    EXPECT_EQ(bus.compressor.gain_reduction_db, 0.0f);
}

TEST(Dynamics, FrameProcessingAllocatesNothing) {
    CompressorCore core = new_compressor_core(48000.0f, {});
    PeakLimiter limiter = new_peak_limiter(48000.0f);
    BusDynamics bus = new_bus_dynamics(48000.0f);
    BusDynamicsSettings on{true, {}, 0.9f, 60.0f};
    test_support::AllocationCounter counter;
    // Counted as well: switching the compressor on inside the bus must not allocate, only the
    // construction above may.
    configure_bus_dynamics(bus, on);
    float sum = 0.0f;
    for (int i = 0; i < 10000; ++i) {
        const float x = std::sin(0.01f * i);
        sum += compress_gain(core, x, x);
        sum += limit_frame(limiter, x, x).first;
        sum += process_bus_frame(bus, x, -x).second;
    }
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
