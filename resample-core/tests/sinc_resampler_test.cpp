/*
 * Drives SincResampler directly, below the conversion and playback layers, and checks the text of
 * each error variant. run_chunked does the repeated work: it creates a one-channel resampler,
 * feeds it equal chunks and joins the frames it reports. The tests then rely on one property: the
 * chunk size must not alter a single output sample, and output frame k stands for the time k /
 * output rate without delay.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "resample-core/resample_error.hpp"
#include "resample-core/sinc_resampler.hpp"
#include "signal.hpp"

namespace {

using resample_core::engine::kMaxRelativeRatio;
using resample_core::engine::kSincSettings;
using resample_core::engine::SincResampler;

// Runs `input` through a one-channel resampler in chunks, zero-padding the last chunk and adding `flush` chunks.
std::vector<float> run_chunked(const std::vector<float>& input, double ratio, std::size_t chunk, int flush) {
    auto r = SincResampler::create(ratio, kMaxRelativeRatio, kSincSettings, chunk, 1);
    EXPECT_TRUE(r);
    std::vector<float> in(chunk), out(r->output_frames_next()), result;
    // The division rounds up, so a partly filled last chunk counts. 20000 samples in chunks of
    // 4096 take 5, and one flush chunk makes 6.
    const std::size_t chunks = (input.size() + chunk - 1) / chunk + static_cast<std::size_t>(flush);
    for (std::size_t n = 0; n < chunks; ++n) {
        // Past the end of the input, in the last chunk and in the flush chunks, zeros are fed.
        for (std::size_t j = 0; j < chunk; ++j) in[j] = n * chunk + j < input.size() ? input[n * chunk + j] : 0.0f;
        const std::span<const float> ins[] = {in};
        const std::span<float> outs[] = {out};
        auto got = r->process(ins, outs);
        EXPECT_TRUE(got) << got.error();
        // The buffer is sized by an upper bound, so only the frames that process reports are kept;
        // the rest would put stale samples between chunks.
        result.insert(result.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    return result;
}

TEST(SincResampler, ReportsItsOutputBounds) {
    auto down = SincResampler::create(44100.0 / 48000.0, kMaxRelativeRatio, kSincSettings, 4096, 2);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->output_frames_max(), static_cast<std::size_t>(4096 * (44100.0 / 48000.0) * 2.0 + 10));  // 7536
    // The bound for the next call has ten frames to spare: 4096 x 0.91875 = 3763.2, plus 10, cut
    // to 3773. For ratio 48 it is 196608 + 10 = 196618.
    EXPECT_EQ(down->output_frames_next(), 3773u);
    auto up = SincResampler::create(48.0, kMaxRelativeRatio, kSincSettings, 4096, 2);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->output_frames_next(), 196618u);
}

TEST(SincResampler, RefusesUnusableConfigurations) {
    // 1e-320 is positive and finite, but its reciprocal overflows a double, so testing the sign
    // and finiteness of the ratio alone isn't enough.
    for (double ratio : {0.0, -1.0, double(INFINITY), double(NAN), 1e-320}) {
        EXPECT_FALSE(SincResampler::create(ratio, kMaxRelativeRatio, kSincSettings, 4096, 1)) << ratio;
    }
    EXPECT_FALSE(SincResampler::create(1.5, kMaxRelativeRatio, kSincSettings, 0, 1));
    EXPECT_FALSE(SincResampler::create(1.5, kMaxRelativeRatio, kSincSettings, 4096, 0));
    // This ratio is finite too, but 4096 x 1e300 frames can't be held in a size_t.
    EXPECT_FALSE(SincResampler::create(1e300, kMaxRelativeRatio, kSincSettings, 4096, 1));
    auto r = SincResampler::create(1.5, kMaxRelativeRatio, kSincSettings, 16, 1);
    ASSERT_TRUE(r);
    // One sample less than the chunk of 16: process must report an error instead of reading past
    // the input.
    std::vector<float> short_in(15), out(r->output_frames_next());
    const std::span<const float> ins[] = {short_in};
    const std::span<float> outs[] = {out};
    EXPECT_FALSE(r->process(ins, outs));
}

TEST(SincResampler, OutputDoesNotDependOnTheChunkSize) {
    std::vector<float> noise(20000);
    std::uint32_t x = 7;
    // Repeatable noise: the 32-bit state wraps around, its upper 24 bits fit a float exactly, and
    // dividing by 2^24 and subtracting 0.5 gives values from -0.5 to just below 0.5.
    for (auto& s : noise) s = static_cast<float>((x = x * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
    for (double ratio : {44100.0 / 48000.0, 48000.0 / 44100.0, 0.25, 3.0}) {
        // All three runs feed at least 300 zeros after the noise: 20300 samples at once, 203
        // chunks of 100, and 6 chunks of 4096.
        const auto whole = run_chunked(noise, ratio, noise.size() + 300, 0);
        const auto small = run_chunked(noise, ratio, 100, 3);
        const auto big = run_chunked(noise, ratio, 4096, 1);
        const std::size_t n = std::min({whole.size(), small.size(), big.size()});
        // Lengths differ with the padding, so the shortest sets the range. It must still cover the
        // whole noise, e.g. more than 60000 frames at ratio 3.
        ASSERT_GT(n, static_cast<std::size_t>(noise.size() * ratio));
        for (std::size_t k = 0; k < n; ++k) {
            ASSERT_EQ(whole[k], small[k]) << "ratio " << ratio << " frame " << k;
            ASSERT_EQ(whole[k], big[k]) << "ratio " << ratio << " frame " << k;
        }
    }
}

TEST(SincResampler, KeepsDcAndOutputFrameZeroIsInputTimeZero) {
    const std::vector<float> ones(10000, 1.0f);
    const auto out = run_chunked(ones, 0.75, 4096, 1);
    // 10000 inputs give about 7500 outputs. Both ends are left out because the filter mixes in
    // silence there.
    for (std::size_t k = 200; k < 7000; ++k) ASSERT_NEAR(out[k], 1.0f, 2e-6f) << k;
    // A 1 kHz sine comes out in phase: the resampler adds no delay.
    const auto tone = resample_test::sine(1000.0, 48000.0, 48000);
    const auto y = run_chunked(tone, 44100.0 / 48000.0, 4096, 1);
    // A step of 997 frames is about 22.6 periods of the tone, so the checks fall on different
    // phases.
    for (std::size_t k = 1000; k < 40000; k += 997) {
        ASSERT_NEAR(y[k], 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(k) / 44100.0), 1e-4);
    }
}

// The wording matters beyond this test, as the conversion and playback tests compare these texts
// too.
TEST(ResampleError, RendersEachVariant) {
    using resample_core::ResampleError;
    using resample_core::describe_resample_error;
    EXPECT_EQ(describe_resample_error(ResampleError::unsupported_sample_rate(0)), "unsupported sample rate: 0");
    EXPECT_EQ(describe_resample_error(ResampleError::unsupported_channel_layout("x")), "unsupported channel layout: x");
    EXPECT_EQ(describe_resample_error(ResampleError::resample_failed("output frame count overflow")),
              "resample failed: output frame count overflow");
    EXPECT_EQ(describe_resample_error(ResampleError::allocation_failed("left playback channel", 40)),
              "audio allocation failed for left playback channel (40 bytes requested)");
    EXPECT_EQ(describe_resample_error(ResampleError{ResampleError::BackendUnavailable{"none"}}),
              "backend unavailable: none");
}

}  // namespace
