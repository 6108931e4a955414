/*
 * Drives the noise gate sample by sample and checks its thresholds, hold, ramps and closed gain
 * through the fields of the gate itself. A level detector opens and closes the gate, and a
 * separate gain then ramps towards one or the closed value. A fresh gate starts with its gain at
 * one, so tests that need a closed gate prime it or feed it silence first. Default settings matter
 * throughout, because tests override just the fields they care about.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fx-core/compressor/gate.hpp"
#include "test-support/allocation_counter.hpp"
#include "test_signals.hpp"

namespace {

using namespace fx_core;
using fx_test::inf;
using fx_test::nan;

// Takes the settings by value because configure sanitises the record in place; the caller's copy
// stays as written and can be reused.
NoiseGate gate_with(NoiseGateSettings s, float rate = 48000.0f) {
    NoiseGate g = new_noise_gate(rate);
    configure_noise_gate(g, s);
    return g;
}

TEST(NoiseGate, SettingsAreSanitisedInTheCallersRecord) {
    // A rate of 100 Hz is raised to the minimum of 1000.
    NoiseGate g = new_noise_gate(100.0f);
    EXPECT_EQ(g.sample_rate, 1000.0f);
    EXPECT_EQ(g.settings, NoiseGateSettings{});
    NoiseGateSettings bad{nan, inf, -inf, nan, nan, nan, nan};
    configure_noise_gate(g, bad);
    EXPECT_EQ(bad, NoiseGateSettings{});
    NoiseGateSettings wide{-200.0f, 30.0f, 500.0f, 1e5f, -5.0f, 200.0f, 0.0f};
    configure_noise_gate(g, wide);
    EXPECT_EQ(wide, (NoiseGateSettings{-120.0f, 24.0f, 100.0f, 2000.0f, 0.0f, 120.0f, 0.1f}));
    EXPECT_EQ(g.release_step, 1.0f);  // a release of 0 ms: one step to silence
}

TEST(NoiseGate, OpensAtTheThresholdAndClosesBelowTheHysteresis) {
    NoiseGateSettings s;
    s.hold_ms = 0.0f;
    NoiseGate g = gate_with(s);
    // The defaults work out to -50 dB for opening, 10^(-50/20), and -54 dB for closing, 4 dB of
    // hysteresis.
    EXPECT_NEAR(g.open_threshold, 0.00316228f, 1e-7f);
    EXPECT_NEAR(g.close_threshold, 0.00199526f, 1e-7f);
    // Closes the gate first. If still open, it would stay open at 0.0030 and the first step would
    // fail.
    prime_noise_gate(g, 4321);
    const struct {
        float level;
        bool open;
    } steps[] = {
        {0.0030f, false},  // between the thresholds: a closed gate stays closed
        {0.0032f, true},   // opens at 0.00316
        {0.0021f, true},   // an open gate stays open down to 0.002
        {0.0030f, true},
        {0.0019f, false},  // and closes below
        {0.0025f, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.level);
        // Alternating the sign keeps the magnitude constant, so after a second the envelope has
        // settled on the level.
        for (int i = 0; i < 48000; ++i) gate_sample(g, i % 2 ? step.level : -step.level);
        EXPECT_EQ(g.open, step.open);
        if (step.open) {
            EXPECT_NEAR(g.gain, 1.0f, 1e-5f);
        } else {
            EXPECT_LT(g.gain, 0.001f);
        }
    }
}

TEST(NoiseGate, HoldKeepsTheGainAtOneAfterTheLevelFalls) {
    NoiseGateSettings s;
    s.envelope_ms = 0.1f;  // the envelope follows the level at once
    NoiseGate h = gate_with(s);
    // 20 ms at 48 kHz.
    EXPECT_EQ(h.hold_length, 960u);
    for (int i = 0; i < 1000; ++i) gate_sample(h, 0.5f);
    while (h.open) gate_sample(h, 1e-6f);  // until the envelope is under the close threshold
    // The quiet input is 1e-6 and not zero so that the output stays above zero while the gain
    // does. The closing sample counts as the first of the 960 held ones.
    int at_one = 1;  // the sample that closed it
    while (gate_sample(h, 1e-6f) > 0.0f && h.gain == 1.0f) ++at_one;
    EXPECT_EQ(at_one, 960);
    EXPECT_LT(h.gain, 1.0f);
}

TEST(NoiseGate, ClosedGainByRange) {
    NoiseGateSettings s;
    s.hold_ms = 0.0f;
    s.range_db = 80.0f;
    NoiseGate g = gate_with(s);
    for (int i = 0; i < 96000; ++i) gate_sample(g, 0.0f);
    // 80 dB of range leaves a gain of 10^(-80/20) = 0.0001, while the 120 dB below closes to exact
    // zero.
    EXPECT_NEAR(g.gain, 0.0001f, 1e-7f);

    s.range_db = 120.0f;
    s.release_ms = 10.0f;  // 480 samples of straight ramp
    NoiseGate silent = gate_with(s);
    int closed = 0;
    while (silent.gain > 0.0f && closed < 10000) gate_sample(silent, 0.0f), ++closed;
    // One extra step is allowed for the remainder that adding float steps can leave.
    EXPECT_GE(closed, 480);
    EXPECT_LE(closed, 481);
    EXPECT_EQ(gate_sample(silent, 0.001f), 0.0f);
}

TEST(NoiseGate, PrimingOverTheReleaseTimeStartsItClosed) {
    NoiseGateSettings s;
    s.range_db = 120.0f;
    NoiseGate g = gate_with(s, 44100.0f);
    EXPECT_EQ(g.gain, 1.0f);  // a fresh gate is open
    // 80 ms is 3528 samples at 44.1 kHz, the length of the default release.
    prime_noise_gate(g, static_cast<std::uint64_t>(std::round(0.08 * 44100.0)));
    EXPECT_LT(g.gain, 1e-4f);  // what the float steps leave over
    prime_noise_gate(g, 1);
    EXPECT_EQ(g.gain, 0.0f);
    EXPECT_EQ(g.envelope, 0.0f);
}

TEST(NoiseGate, AttackOfZeroOpensOnTheFirstLoudSample) {
    NoiseGateSettings s;
    s.attack_ms = 0.0f;
    NoiseGate g = gate_with(s);
    prime_noise_gate(g, 48000);
    // Without a closed gate to begin with, the unchanged sample below would prove nothing about
    // the attack.
    ASSERT_LT(g.gain, 0.001f);
    EXPECT_EQ(gate_sample(g, 0.25f), 0.25f);

    NoiseGateSettings slow;
    slow.attack_ms = 5.0f;
    NoiseGate h = gate_with(slow);
    prime_noise_gate(h, 48000);
    EXPECT_LT(gate_sample(h, 0.25f), 0.01f);
}

TEST(NoiseGate, NonFiniteSamplesCountAsSilenceForTheDetector) {
    NoiseGate a = gate_with({});
    NoiseGate b = a;
    for (int i = 0; i < 10000; ++i) {
        const float x = i % 3000 < 1500 ? 0.2f * std::sin(0.03f * i) : 0.0f;
        const bool broken = i % 211 == 0;
        const float ya = gate_sample(a, broken ? nan : x);
        const float yb = gate_sample(b, broken ? 0.0f : x);
        // A NaN sample comes out as NaN, which equals nothing, so only the gains are compared
        // there.
        if (!broken) {
            ASSERT_EQ(ya, yb) << i;
        }
        ASSERT_EQ(a.gain, b.gain);
    }
    // The loop ends inside a tone burst (9999 % 3000 = 999), so the gain is above zero; infinity
    // times zero would be NaN.
    EXPECT_TRUE(std::isinf(gate_sample(a, inf)));  // the sample itself passes through the gain
}

TEST(NoiseGate, ProcessingAllocatesNothing) {
    NoiseGate g = new_noise_gate(48000.0f);
    test_support::AllocationCounter counter;
    prime_noise_gate(g, 1000);
    float sum = 0.0f;
    for (int i = 0; i < 20000; ++i) sum += gate_sample(g, 0.1f * std::sin(0.02f * i));
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
