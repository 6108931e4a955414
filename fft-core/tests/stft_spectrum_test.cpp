/*
 * Checks the window, the plan, single-frame and whole-signal transforms, and the wording of
 * errors. Some expectations are worked out by hand, such as the shape a sine takes around its bin.
 * Others compare two routes that must agree to the last bit: a fresh call with a reused scratch, a
 * limited request with a shortened input, and stft_magnitudes with slicing followed by
 * frame_magnitudes. Exact comparison works there because both routes feed the same values to the
 * same plan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fft-core/stft_spectrum.hpp"
#include "test_signals.hpp"

namespace {

using namespace fft_core;

TEST(HannWindow, IsSymmetricWithZeroEnds) {
    EXPECT_TRUE(hann_window(0).empty());
    EXPECT_EQ(hann_window(1), std::vector<float>{1.0f});
    const auto five = hann_window(5);
    const float want[] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
    ASSERT_EQ(five.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(five[i], want[i], 1e-7f) << i;
    const auto big = hann_window(1024);
    // Mirrored points take the cosine of different rounded angles, so they agree only closely.
    for (std::size_t i = 0; i < big.size(); ++i) EXPECT_NEAR(big[i], big[big.size() - 1 - i], 1e-6f);
}

TEST(StftPlan, RejectsZeroSize) {
    const auto plan = new_stft_plan(0);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), StftError::zero_frame_size());
    EXPECT_EQ(plan.error().message(), "STFT frame size must be nonzero");
    EXPECT_EQ(plan.error().debug_text(), "ZeroFrameSize");
}

TEST(FrameMagnitudes, AcceptsUpToThePlannedSize) {
    const auto plan = new_stft_plan(1024);
    ASSERT_TRUE(plan);
    const std::vector<float> samples(2048, 0.5f);
    // The limit applies to the requested count, not to the samples supplied: both calls pass 2048,
    // and the second reads only the first 1024.
    const auto too_many = frame_magnitudes(*plan, samples, 2048);
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error().message(), "STFT input limit 2048 exceeds planned frame size 1024");
    EXPECT_EQ(too_many.error().debug_text(), "InputLimitExceedsPlan { requested: 2048, planned: 1024 }");
    const auto fits = frame_magnitudes(*plan, samples, 1024);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->size(), 513u);
}

TEST(FrameMagnitudes, SilenceGivesZeros) {
    const auto plan = new_stft_plan(1024);
    ASSERT_TRUE(plan);
    const auto m = frame_magnitudes(*plan, std::vector<float>(1024, 0.0f), 1024);
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, std::vector<float>(513, 0.0f));
}

TEST(FrameMagnitudes, OnlyTheRequestedPrefixIsTransformed) {
    const auto plan = new_stft_plan(64);
    ASSERT_TRUE(plan);
    std::vector<float> samples = signals::sine(3000, 48000, 64);
    std::vector<float> prefix(samples.begin(), samples.begin() + 40);
    // Both calls window 40 samples and pad 24 zeros, one because the input ends there and the
    // other because the request does.
    const auto from_prefix = frame_magnitudes(*plan, prefix, 64);
    const auto limited = frame_magnitudes(*plan, samples, 40);
    ASSERT_TRUE(from_prefix && limited);
    EXPECT_EQ(*from_prefix, *limited);
}

// One scratch carried from frame to frame (long, short, empty and limited frames, and plans
// of two sizes) gives each frame what a fresh call gives it: no value of an earlier frame
// stays behind in the reused buffers.
TEST(FrameMagnitudes, IntoAReusedScratchAreTheFreshCallsValues) {
    const auto small = new_stft_plan(64);
    const auto large = new_stft_plan(256);
    ASSERT_TRUE(small && large);
    const std::vector<float> signal = signals::sine(3000, 48000, 300);
    struct Case {
        const StftPlan* plan;
        std::size_t length;
        std::uint64_t requested;
    };
    // The order matters. Short, limited and empty frames follow a full one, so a tail left
    // uncleared would show, and going from 64 to 256 points and back makes the buffers change size
    // both ways.
    const Case cases[] = {{&*small, 64, 64}, {&*small, 20, 64}, {&*small, 64, 40}, {&*small, 0, 64},
                          {&*large, 300, 256}, {&*large, 100, 256}, {&*small, 64, 64}};
    FrameScratch scratch;
    // Seven entries match neither 33 nor 129 bins, so the call has to resize the vector and
    // overwrite it.
    std::vector<float> magnitudes(7, 9.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.plan->frame_size) + " " + std::to_string(c.length) + " " + std::to_string(c.requested));
        // The signal's 300 samples cover the longest case, so the span stays inside it.
        const std::span<const float> frame(signal.data(), c.length);
        const auto fresh = frame_magnitudes(*c.plan, frame, c.requested);
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(frame_magnitudes_into(*c.plan, frame, c.requested, scratch, magnitudes));
        EXPECT_EQ(magnitudes, *fresh);
    }
    // One more than planned is already refused, even with buffers left over from successful calls.
    EXPECT_EQ(frame_magnitudes_into(*small, signal, 65, scratch, magnitudes).error(),
              StftError::input_limit_exceeds_plan(65, 64));
}

TEST(FrameMagnitudes, SineOnABinSpreadsOneTwoOne) {
    const auto plan = new_stft_plan(1024);
    ASSERT_TRUE(plan);
    const auto m = frame_magnitudes(*plan, signals::sine(100 * 46.875, 48000, 1024), 1024);
    ASSERT_TRUE(m);
    const float peak = (*m)[100];
    // The window's values sum to 1023 / 2 = 511.5, and half of that is 255.75, within the
    // tolerance of 256.
    EXPECT_NEAR(peak, 256.0f, 1.0f);  // amplitude x window sum / 2
    // A Hann window puts half the centre's magnitude into each neighbouring bin.
    EXPECT_NEAR((*m)[99] / peak, 0.5f, 0.01f);
    EXPECT_NEAR((*m)[101] / peak, 0.5f, 0.01f);
    // Three bins away is outside the window's main lobe. A little remains because the symmetric
    // window repeats over 1023 steps, not 1024.
    EXPECT_LT((*m)[97] / peak, 0.01f);
    EXPECT_LT((*m)[103] / peak, 0.01f);
}

TEST(FrameMagnitudes, AreTheSinglePrecisionHypotOfTheWindowedTransform) {
    const auto plan = new_stft_plan(1000);
    ASSERT_TRUE(plan);
    std::vector<float> samples = signals::sine(1234.5, 44100, 1000, 0.8);
    // Flipping and tripling every seventh sample spreads energy over many bins, so the comparison
    // is not limited to one peak.
    for (std::size_t i = 0; i < samples.size(); i += 7) samples[i] *= -3.0f;
    RealBuffer in = plan->fft.make_input();
    // Repeats by hand the windowing that frame_magnitudes does, to get at the complex output it
    // does not return.
    for (std::size_t i = 0; i < 1000; ++i) in[i] = samples[i] * plan->window[i];
    ComplexBuffer out = plan->fft.make_output();
    ASSERT_TRUE(plan->fft.execute(in, out));
    const auto m = frame_magnitudes(*plan, samples, 1000);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->size(), 501u);
    // Compared for equality, so the double-precision root in magnitude must round to the very
    // float that hypot gives.
    for (std::size_t k = 0; k < m->size(); ++k) EXPECT_EQ((*m)[k], std::hypot(out[k].real(), out[k].imag())) << k;
}

TEST(StftMagnitudes, MatchesFrameByFrameSlicing) {
    const auto plan = new_stft_plan(256);
    ASSERT_TRUE(plan);
    const std::vector<float> samples = signals::sine(440, 8000, 1000);
    // A hop of 100 over 1000 samples gives 10 frames; the last starts at 900 and holds 100 samples
    // and 156 zeros, so padded frames are compared too.
    const FrameConfig config{256, 100, 8000};
    const auto spectra = stft_magnitudes(*plan, samples, config);
    ASSERT_TRUE(spectra);
    const auto frames = slice_frames(samples, config);
    ASSERT_EQ(spectra->size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ((*spectra)[i].time, frames[i].start_time);
        EXPECT_EQ((*spectra)[i].magnitudes, *frame_magnitudes(*plan, frames[i].samples, 256));
    }
    // Empty input is a success with no spectra, not an error.
    EXPECT_TRUE(stft_magnitudes(*plan, {}, config)->empty());
}

TEST(StftMagnitudes, RefusesAConfigurationLargerThanThePlanBeforeSlicing) {
    const auto plan = new_stft_plan(256);
    ASSERT_TRUE(plan);
    // Empty input has no frames to transform, so the error can only come from the check made ahead
    // of the loop.
    const auto result = stft_magnitudes(*plan, {}, {512, 128, 8000});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), StftError::input_limit_exceeds_plan(512, 256));
}

TEST(StftPlan, ALengthTheLibraryCannotTakeIsATransformError) {
    // 2^40 is far above INT_MAX, so checked_length refuses it before any buffer of that size is
    // allocated.
    const auto plan = new_stft_plan(std::uint64_t{1} << 40);
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().kind(), StftError::Kind::Transform);
    EXPECT_EQ(plan.error().message(), "FFT failed: FFT length 1099511627776 is too large");
}

TEST(StftError, TransformMessageCarriesTheLibraryText) {
    // Built directly, without a failing transform, to show that the text passes through unchanged
    // in both forms.
    const StftError e = StftError::transform("boom");
    EXPECT_EQ(e.message(), "FFT failed: boom");
    EXPECT_EQ(e.debug_text(), "Transform(\"boom\")");
}

}  // namespace
