/*
 * Checks frame slicing on ramps whose sample values equal their positions, so the contents of a
 * frame follow from its start alone. A table covers the usual hop and frame combinations along
 * with inputs that must give no frames. Separate tests cover refilling a used buffer, a zero
 * sample rate and a hop near the integer limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "fft-core/frame_slicing.hpp"

namespace {

using namespace fft_core;

// Whole numbers this small are exact in float, which lets the tests compare for equality.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), 0.0f);
    return v;
}

TEST(SliceFrames, StartsEveryHopAndZeroPadsTheTail) {
    struct Case {
        std::string name;
        std::size_t length;
        FrameConfig config;
        std::vector<std::uint64_t> starts;
    };
    // Each config reads frame size, hop, rate. The number of starts is the length over the hop,
    // rounded up: 1000 by 512 gives 2, and the second frame holds 488 samples and then zeros.
    const Case cases[] = {
        {"hop equals frame", 10, {4, 4, 10}, {0, 4, 8}},
        {"overlapping", 10, {4, 3, 10}, {0, 3, 6, 9}},
        {"input shorter than a frame", 3, {8, 2, 10}, {0, 2}},
        {"hop longer than the frame", 10, {2, 5, 10}, {0, 5}},
        {"1000 samples, 4096 frame, 512 hop", 1000, {4096, 512, 44100}, {0, 512}},
        {"empty input", 0, {4, 4, 10}, {}},
        {"zero frame size", 10, {0, 4, 10}, {}},
        {"zero hop", 10, {4, 0, 10}, {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::vector<float> input = ramp(tc.length);
        const auto frames = slice_frames(input, tc.config);
        // Must stop the test on a mismatch, because the loop uses the same index for tc.starts.
        ASSERT_EQ(frames.size(), tc.starts.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const AnalysisFrame& f = frames[i];
            EXPECT_EQ(f.index, i);
            EXPECT_EQ(f.start_sample, tc.starts[i]);
            EXPECT_EQ(f.start_time, float(tc.starts[i]) / float(tc.config.sample_rate));
            ASSERT_EQ(f.samples.size(), tc.config.frame_size);
            for (std::size_t j = 0; j < f.samples.size(); ++j) {
                const std::size_t at = tc.starts[i] + j;
                EXPECT_EQ(f.samples[j], at < tc.length ? float(at) : 0.0f);
            }
        }
    }
}

TEST(SliceFrames, TheLastOfTenByFourHoldsTwoSamplesAndTwoZeros) {
    const auto frames = slice_frames(ramp(10), {4, 4, 100});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].samples, (std::vector<float>{8.0f, 9.0f, 0.0f, 0.0f}));
    EXPECT_EQ(frames[2].start_time, 0.08f);
}

// A frame copied over a buffer that held an earlier, longer or shorter frame: the samples,
// then zeros, with nothing of the earlier frame left.
TEST(CopyFrame, OverwritesAReusedBufferWholly) {
    const std::vector<float> samples = ramp(10);
    struct Case {
        std::uint64_t start;
        std::uint64_t size;
        std::vector<float> expected;
    };
    // Starts of 10 and 40 lie at and beyond the end of the 10 samples, where the remaining length
    // must count as zero rather than wrap.
    const Case cases[] = {
        {2, 4, {2, 3, 4, 5}},        {8, 4, {8, 9, 0, 0}},          {10, 3, {0, 0, 0}},
        {40, 2, {0, 0}},             {0, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}}, {7, 1, {7}},
    };
    // Longer than any case, so the first call has to shrink it, while the later size 12 makes it
    // grow. No expected frame contains -1, so a leftover value shows up.
    std::vector<float> out(20, -1.0f);
    for (const Case& c : cases) {
        frame::copy_frame(samples, c.start, c.size, out);
        EXPECT_EQ(out, c.expected) << c.start << " " << c.size;
        std::fill(out.begin(), out.end(), -1.0f);
    }
}

TEST(SliceFrames, ZeroRateStampsTimeZero) {
    // The frames own copies of their samples, so they stay valid after the temporary ramp is gone.
    for (const auto& f : slice_frames(ramp(10), {4, 3, 0})) EXPECT_EQ(f.start_time, 0.0f);
}

TEST(SliceFrames, HugeHopGivesOneFrameWithoutWrapping) {
    // Rounding up as (5 + hop - 1) / hop would wrap to 3 / hop and give no frame; quotient 0 plus
    // a remainder gives one.
    const auto frames = slice_frames(ramp(5), {2, UINT64_MAX, 10});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].samples, (std::vector<float>{0.0f, 1.0f}));
}

}  // namespace
