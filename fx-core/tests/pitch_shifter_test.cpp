#include <gtest/gtest.h>

#include <cmath>

#include "fx-core/stretch/vocoder.hpp"
#include "test-support/allocation_counter.hpp"
#include "test_signals.hpp"

namespace {

using namespace fx_core;
using fx_test::inf;
using fx_test::nan;

TEST(PitchShifter, WindowIsSixtyMillisecondsWithinItsLimits) {
    const struct {
        float rate;
        float kept_rate;
        std::uint64_t window;
    } cases[] = {
        {48000.0f, 48000.0f, 2880}, {44100.0f, 44100.0f, 2646}, {1000.0f, 8000.0f, 480},
        {nan, 48000.0f, 2880},      {-inf, 48000.0f, 2880},     {1e6f, 384000.0f, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const PitchShifter s = new_pitch_shifter(c.rate);
        EXPECT_EQ(s.sample_rate, c.kept_rate);
        EXPECT_EQ(s.window, c.window);
        EXPECT_EQ(s.line.size(), 4 * c.window);
    }
}

TEST(PitchShifter, ShiftSetsRatioAndIncrement) {
    const struct {
        float semitones;
        float shift;
        float ratio;
        float increment_windows;  // increment x W
    } cases[] = {
        {12.0f, 12.0f, 2.0f, 1.0f}, {-12.0f, -12.0f, 0.5f, 0.5f}, {24.0f, 24.0f, 4.0f, 3.0f},
        {40.0f, 24.0f, 4.0f, 3.0f}, {-40.0f, -24.0f, 0.25f, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.semitones);
        PitchShifter s = new_pitch_shifter(48000.0f);
        set_pitch_shift(s, c.semitones);
        EXPECT_EQ(s.shift, c.shift);
        EXPECT_NEAR(s.ratio, c.ratio, 1e-6f);
        EXPECT_NEAR(s.increment * 2880.0f, c.increment_windows, 1e-4f);
    }
}

TEST(PitchShifter, TinyChangesAreIgnoredAndZeroResetsThePhase) {
    PitchShifter s = new_pitch_shifter(48000.0f);
    set_pitch_shift(s, 0.0009f);
    EXPECT_EQ(s.shift, 0.0f);
    set_pitch_shift(s, 5.0f);
    for (int i = 0; i < 100; ++i) process_pitch_shifter(s, 0.1f);
    const float phase = s.phase;
    EXPECT_GT(phase, 0.0f);
    set_pitch_shift(s, 5.0005f);
    EXPECT_EQ(s.shift, 5.0f);
    EXPECT_EQ(s.phase, phase);
    set_pitch_shift(s, nan);  // counts as 0
    EXPECT_EQ(s.shift, 0.0f);
    EXPECT_EQ(s.increment, 0.0f);
    EXPECT_EQ(s.phase, 0.0f);
}

TEST(PitchShifter, NoShiftPassesTheInputUndelayedAndClamped) {
    PitchShifter s = new_pitch_shifter(48000.0f);
    const float in[] = {0.25f, -0.5f, 1.5f, -3.0f, 0.0f};
    const float out[] = {0.25f, -0.5f, 1.0f, -1.0f, 0.0f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(process_pitch_shifter(s, in[i]), out[i]);
}

struct Shifted {
    double peak_hz;
    double line_spacing_hz;
};

// The strongest line of one second of a 220 Hz sine, once the shifter's line is full. The
// two taps restart every 1 / (2 x increment) samples, each time with the sine in another
// phase, so the output's lines lie on a comb of that rate and the strongest one is the comb
// line nearest the exact transposition.
Shifted shifted_sine(float semitones, float rate) {
    PitchShifter s = new_pitch_shifter(rate);
    set_pitch_shift(s, semitones);
    const auto n = static_cast<std::size_t>(rate);
    const std::vector<float> in = fx_test::sine(220.0f, rate, 2 * n);
    std::vector<float> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float y = process_pitch_shifter(s, in[i]);
        if (i >= n) out.push_back(y);
    }
    return {fx_test::spectral_peak_hz(out, rate), 2.0 * s.increment * rate};
}

TEST(PitchShifter, TransposesASineToTheNearestLineOfItsGrainComb) {
    const struct {
        float semitones;
        float rate;
        double exact_hz;
    } cases[] = {
        {12.0f, 48000.0f, 440.0}, {12.0f, 44100.0f, 440.0}, {-12.0f, 48000.0f, 110.0}, {7.0f, 48000.0f, 329.6276},
        {-5.0f, 48000.0f, 164.8138}, {1.0f, 48000.0f, 233.0819}, {24.0f, 48000.0f, 880.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.semitones << " st at " << c.rate);
        const Shifted s = shifted_sine(c.semitones, c.rate);
        EXPECT_NEAR(s.peak_hz, c.exact_hz, s.line_spacing_hz / 2.0);
        // Far from the source and from the other octave.
        EXPECT_GT(std::fabs(s.peak_hz - 220.0), 10.0);
    }
    // An input whose phase repeats at every restart (200 Hz: 6 cycles per half window)
    // comes out exact.
    PitchShifter s = new_pitch_shifter(48000.0f);
    set_pitch_shift(s, 12.0f);
    const std::vector<float> in = fx_test::sine(200.0f, 48000.0f, 96000);
    std::vector<float> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float y = process_pitch_shifter(s, in[i]);
        if (i >= 48000) out.push_back(y);
    }
    EXPECT_NEAR(fx_test::spectral_peak_hz(out, 48000.0), 400.0, 1.0);
}

TEST(PitchShifter, NonFiniteSamplesCountAsSilence) {
    PitchShifter a = new_pitch_shifter(48000.0f);
    PitchShifter b = new_pitch_shifter(48000.0f);
    set_pitch_shift(a, 3.0f);
    set_pitch_shift(b, 3.0f);
    const std::vector<float> in = fx_test::sine(200.0f, 48000.0f, 20000);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const bool broken = i % 1000 == 7;
        const float ya = process_pitch_shifter(a, broken ? (i % 2 ? nan : inf) : in[i]);
        const float yb = process_pitch_shifter(b, broken ? 0.0f : in[i]);
        ASSERT_TRUE(std::isfinite(ya));
        ASSERT_EQ(ya, yb) << i;
    }
    PitchShifter fresh = new_pitch_shifter(48000.0f);
    EXPECT_EQ(process_pitch_shifter(fresh, nan), 0.0f);
}

TEST(PitchShifter, ProcessingAndShiftChangesAllocateNothing) {
    PitchShifter s = new_pitch_shifter(48000.0f);
    test_support::AllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        if (i % 512 == 0) set_pitch_shift(s, static_cast<float>(i % 7) - 3.0f);
        sum += process_pitch_shifter(s, std::sin(0.01f * static_cast<float>(i)));
    }
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
