/*
 * Drives the plate reverb one sample pair at a time and judges either the returned pair or the
 * state inside the record, such as the fill counts of its delay lines. Tests build a reverb for a
 * sample rate, write fields like feedback or pre_delay_ms straight into it, then feed it signal.
 * State carries over between calls, and copying the record copies that state, which lets two runs
 * start from the same point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fx-core/reverb/dattorro.hpp"
#include "test-support/allocation_counter.hpp"
#include "test_signals.hpp"

namespace {

using namespace fx_core;
using fx_test::inf;
using fx_test::nan;

// Per-sample step of a one-pole low-pass with its corner at hz. For 11000 Hz at a rate of 48000 it
// is 1 - exp(-1.44), about 0.763.
float coefficient_for(float hz, float rate) { return 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * hz / rate); }

TEST(PlateReverb, DampingSetsTheTankLowPassCorner) {
    PlateReverb r = new_plate_reverb(48000.0f);
    const struct {
        float value, stored, corner_hz;
    } cases[] = {{0.0f, 0.0f, 11000.0f}, {0.999f, 0.999f, 1509.5f}, {1.5f, 0.999f, 1509.5f}, {-1.0f, 0.0f, 11000.0f},
                 {0.5f, 0.5f, 6250.0f}};
    // The corner falls in a straight line, 11000 - 9500 x stored damping, so 0.5 gives 6250 Hz.
    // Damping is clamped to 0..0.999 first, which is why 1.5 and 0.999 expect the same corner.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        set_reverb_damping(r, c.value);
        EXPECT_EQ(r.damping, c.stored);
        EXPECT_NEAR(r.damping_coefficient, coefficient_for(c.corner_hz, 48000.0f), 1e-5f);
    }
    set_reverb_damping(r, nan);
    EXPECT_EQ(r.damping, 0.5f);
}

TEST(PlateReverb, ResetClearsEveryLineAndRestartsTheLfos) {
    PlateReverb r = new_plate_reverb(44100.0f);
    for (int i = 0; i < 20000; ++i) process_plate_reverb(r, std::sin(0.01f * i), 0.3f);
    EXPECT_TRUE(r.active);
    EXPECT_GT(r.tank_lines[0].nonzero, 0u);
    reset_plate_reverb(r);
    EXPECT_FALSE(r.active);
    EXPECT_FALSE(r.output.active);
    const float pi = std::numbers::pi_v<float>;
    const float phases[] = {0.0f, pi / 3.0f, 2.0f * pi / 3.0f, pi};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(r.tank_state[k].lfo_phase, phases[k], 1e-6f);
        EXPECT_EQ(r.tank_lines[k].nonzero, 0u);
        EXPECT_EQ(r.tank_allpasses[k].line.nonzero, 0u);
        EXPECT_EQ(r.diffusers[k].line.nonzero, 0u);
        EXPECT_EQ(r.tank_lines[k].position, 0u);
    }
    EXPECT_EQ(r.pre_delay.nonzero, 0u);
    EXPECT_EQ(r.left_outputs[1].line.nonzero, 0u);
    // The counts stay exact while running.
    for (int i = 0; i < 5000; ++i) process_plate_reverb(r, i % 100 == 0 ? 1.0f : 0.0f, 0.0f);
    // nonzero is a running count, so each write has to account for the sample it replaces as well
    // as the new one. A full scan of the line is the reference.
    for (const DelayLine* d : {&r.tank_lines[2], &r.pre_delay, &r.right_outputs[0].line}) {
        std::uint64_t counted = 0;
        for (float v : d->samples) counted += v != 0.0f;
        EXPECT_EQ(d->nonzero, counted);
    }
}

TEST(PlateReverb, WithoutFeedbackTheTankDoesNotRecirculate) {
    PlateReverb r = new_plate_reverb(48000.0f);
    r.feedback = 0.0f;
    for (int i = 0; i < 48000; ++i) process_plate_reverb(r, i < 2000 ? std::sin(0.05f * i) : 0.0f, 0.2f);
    // Lines 1 and 3 get only what the tank feeds back; 0 and 2 also the diffused input.
    EXPECT_EQ(r.tank_lines[1].nonzero, 0u);
    EXPECT_EQ(r.tank_lines[3].nonzero, 0u);
    EXPECT_GT(r.tank_lines[0].nonzero, 0u);
}

// Decay of the tail in dB per second, measured between 0.5 s and 1.5 s after an impulse.
double decay_db_per_second(float feedback, float damping) {
    PlateReverb r = new_plate_reverb(48000.0f);
    r.feedback = feedback;
    set_reverb_damping(r, damping);
    std::vector<float> out;
    for (int i = 0; i < 48000 * 2; ++i) out.push_back(process_plate_reverb(r, i == 0 ? 1.0f : 0.0f, 0.0f).first);
    // Both windows are 9600 samples wide and their centres lie one second apart, so the level
    // ratio in dB is already dB per second. A tenfold drop gives 20.
    const double early = fx_test::rms(out, 24000 - 4800, 24000 + 4800);
    const double late = fx_test::rms(out, 72000 - 4800, 72000 + 4800);
    return 20.0 * std::log10(early / late);
}

TEST(PlateReverb, TailDecaysAtLeastAsFastAsItsFeedbackAllows) {
    // The Householder matrix keeps energy, so each trip round the tank loses at least
    // 20 log10(1 / B) dB; the longest trip (line, allpass and modulation) lasts 9126 samples.
    const double longest_trip_s = (7187.0 + 1913.0 + 26.0) / 48000.0;
    double previous = 1e9;
    for (float feedback : {0.3f, 0.54f, 0.75f, 0.92f}) {
        SCOPED_TRACE(feedback);
        // At 0.92 a trip loses at least 0.72 dB in 0.190 s, a bound of about 3.8 dB per second; at
        // 0.3 the bound is about 55.
        const double decay = decay_db_per_second(feedback, 0.48f);
        EXPECT_GE(decay, -20.0 * std::log10(feedback) / longest_trip_s);
        EXPECT_LT(decay, previous);  // more feedback, longer tail
        previous = decay;
    }
    // More damping shortens the tail.
    EXPECT_GT(decay_db_per_second(0.8f, 0.95f), decay_db_per_second(0.8f, 0.1f));
}

TEST(PlateReverb, TailDiesAwayToSilence) {
    PlateReverb r = new_plate_reverb(48000.0f);
    r.feedback = 0.92f;  // the strongest the master strip allows
    float last = 1.0f;
    for (int i = 0; i < 48000 * 20; ++i) last = process_plate_reverb(r, i < 480 ? 0.9f : 0.0f, 0.0f).first;
    EXPECT_LT(std::fabs(last), 1e-6f);
}

// Index of the first output sample that is not silent.
int arrival(PlateReverb r) {
    // Plays a copy of the reverb, so the caller's stays unplayed and can be measured again with
    // another pre-delay. A result of -1 means nothing came out.
    for (int i = 0; i < 100000; ++i)
        if (process_plate_reverb(r, i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f).first != 0.0f) return i;
    return -1;
}

TEST(PlateReverb, PreDelayIsLimitedByItsLine) {
    PlateReverb r = new_plate_reverb(48000.0f);
    r.pre_delay_ms = 0.0f;
    const int direct = arrival(r);
    ASSERT_GE(direct, 0);
    r.pre_delay_ms = 5.0f;
    // 5 ms at 48000 Hz is 240 samples; subtracting direct removes the delay of the rest of the
    // network.
    EXPECT_EQ(arrival(r) - direct, 240);
    r.pre_delay_ms = 10000.0f;
    EXPECT_EQ(arrival(r) - direct, static_cast<int>(r.pre_delay.samples.size()) - 1);
    r.pre_delay_ms = nan;
    EXPECT_EQ(arrival(r), direct);
}

TEST(PlateReverb, WidthZeroMakesBothSidesEqual) {
    PlateReverb r = new_plate_reverb(48000.0f);
    r.output.width = {0.0, 0.0, 1.0};
    for (int i = 0; i < 20000; ++i) {
        const auto [l, rr] = process_plate_reverb(r, std::sin(0.02f * i), std::cos(0.013f * i));
        ASSERT_EQ(l, rr);
    }
    PlateReverb wide = new_plate_reverb(48000.0f);
    bool differ = false;
    for (int i = 0; i < 20000; ++i) {
        const auto [l, rr] = process_plate_reverb(wide, std::sin(0.02f * i), std::cos(0.013f * i));
        differ |= l != rr;
    }
    EXPECT_TRUE(differ);
}

TEST(PlateReverb, NonFiniteOrOverflowingInputNeverRingsOn) {
    PlateReverb a = new_plate_reverb(48000.0f);
    PlateReverb b = a;
    for (int i = 0; i < 10000; ++i) {
        const float x = 0.5f * std::sin(0.02f * i);
        // Ten times in the run, a gets NaN and infinity where b gets zeros. Anything that leaked
        // into the tank would come back through the feedback and break the exact comparison.
        const bool broken = i % 1000 == 17;
        const auto ya = process_plate_reverb(a, broken ? nan : x, broken ? inf : x);
        const auto yb = process_plate_reverb(b, broken ? 0.0f : x, broken ? 0.0f : x);
        ASSERT_EQ(ya, yb) << i;
    }
    PlateReverb c = new_plate_reverb(48000.0f);
    c.feedback = 0.999f;
    for (int i = 0; i < 200; ++i) {
        // 3e38 is just under the float limit of about 3.4e38. The two sides have the same sign on
        // even i, where their sum would overflow, and opposite signs on odd i.
        const auto [l, r] = process_plate_reverb(c, 3e38f, -3e38f * (i % 2 ? 1.0f : -1.0f));
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
    }
    float after = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        const auto [l, r] = process_plate_reverb(c, 0.1f * std::sin(0.03f * i), 0.0f);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
        // The peak after the overload must be above zero, so the reverb still sounds, and below
        // 10, so no huge value keeps circulating at a feedback of 0.999.
        after = std::max(after, std::fabs(l));
    }
    EXPECT_GT(after, 0.0f);
    EXPECT_LT(after, 10.0f);
}

TEST(PlateReverb, FramesAllocateNothing) {
    PlateReverb r = new_plate_reverb(48000.0f);
    test_support::AllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 48000; ++i) sum += process_plate_reverb(r, std::sin(0.01f * i), 0.0f).second;
    reset_plate_reverb(r);
    set_reverb_damping(r, 0.3f);
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
