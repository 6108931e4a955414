/*
 * Checks the two tempogram functions on novelty curves small enough to work out by hand. Impulses
 * 43 frames apart at 44100 / 512 = 86.13 frames per second stand for a tempo near 120 BPM, which
 * both methods must find. The tests also fix the order of the result, strongest first with ties in
 * ascending BPM, and the error texts for arguments outside the allowed range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "velmora-dsp/features/period/tempogram_autocorr.hpp"
#include "velmora-dsp/features/period/tempogram_fft.hpp"

namespace {

using namespace velmora_dsp::features::period;
using tempogram_autocorr::autocorrelation_tempogram;
using tempogram_fft::fft_tempogram;

TEST(FftTempogram, BinRangeOfAThousandValues) {
    std::vector<float> curve(1000);
    // Impulses at 0, 43, 86 and so on: 86.13 x 60 / 43 = 120.2 BPM.
    for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = (i % 43) == 0 ? 1.0f : 0.0f;
    auto out = fft_tempogram(curve, 44100, 512, 40.0f, 240.0f);
    ASSERT_TRUE(out) << out.error().describe();
    // Padded to 1024 at 86.13281 frames per second: bin k at k x 5.0468 BPM, bins 8 to 47.
    ASSERT_EQ(out->size(), 40u);
    // Both divisors are powers of two, so the step in Hz is exact and the limits below can be
    // compared with EXPECT_EQ. Bin 7 would be 35.3 BPM and bin 48 would be 242.2, both outside 40
    // to 240.
    const float step = 44100.0f / 512.0f / 1024.0f;
    // The entries come sorted by strength, so the BPM limits have to be searched for.
    float lowest = 1e9f, highest = 0.0f;
    for (const TempogramEntry& e : *out) {
        lowest = std::fmin(lowest, e.bpm);
        highest = std::fmax(highest, e.bpm);
    }
    EXPECT_EQ(lowest, 8.0f * step * 60.0f);
    EXPECT_EQ(highest, 47.0f * step * 60.0f);
    for (std::size_t i = 1; i < out->size(); ++i) EXPECT_GE((*out)[i - 1].strength, (*out)[i].strength);
    // The strongest bin is the one nearest the 43-frame period (120.2 BPM).
    EXPECT_NEAR(out->front().bpm, 120.0f, 2.6f);
}

TEST(FftTempogram, DegenerateCurves) {
    EXPECT_TRUE(fft_tempogram(std::vector<float>{0.7f}, 44100, 512, 40.0f, 240.0f)->empty());
    // A constant curve has no power after mean removal: all zero, in ascending BPM order.
    auto flat = fft_tempogram(std::vector<float>(1000, 0.5f), 44100, 512, 40.0f, 240.0f);
    ASSERT_TRUE(flat);
    ASSERT_EQ(flat->size(), 40u);
    for (std::size_t i = 0; i < flat->size(); ++i) {
        EXPECT_EQ((*flat)[i].strength, 0.0f);
        if (i > 0) {
            EXPECT_LT((*flat)[i - 1].bpm, (*flat)[i].bpm);
        }
    }
}

TEST(AutocorrTempogram, LagsAndStrengths) {
    std::vector<float> curve(100, 0.0f);
    curve[0] = 1.0f;
    curve[43] = 1.0f;
    auto out = autocorrelation_tempogram(curve, 44100, 512, 40.0f, 240.0f, 1.0f);
    ASSERT_TRUE(out);
    // Both ends of the range count: 240 - 40 + 1 at a resolution of 1 BPM.
    EXPECT_EQ(out->size(), 201u);
    // 120 BPM is lag 43: one pair out of 57.
    const auto at120 = std::find_if(out->begin(), out->end(), [](const TempogramEntry& e) { return e.bpm == 120.0f; });
    ASSERT_NE(at120, out->end());
    EXPECT_EQ(at120->strength, 1.0f / 57.0f);
    // Equal strengths keep ascending BPM order: every BPM with lag 43 ties, and they lead.
    EXPECT_EQ(out->front().strength, 1.0f / 57.0f);
    // Stops at the first weaker entry, as BPM order holds only within a tie.
    for (std::size_t i = 1; i < out->size() && (*out)[i].strength == out->front().strength; ++i) {
        EXPECT_LT((*out)[i - 1].bpm, (*out)[i].bpm);
    }

    // One value has no pair at any lag, yet the entries are still listed, with strength 0; the FFT
    // version returns an empty list for such a curve.
    auto single = autocorrelation_tempogram(std::vector<float>{1.0f}, 44100, 512, 40.0f, 240.0f, 1.0f);
    ASSERT_TRUE(single);
    for (const TempogramEntry& e : *single) EXPECT_EQ(e.strength, 0.0f);
    // From 40 in steps of 1, the next value, 41, is already past 40.5.
    EXPECT_EQ(autocorrelation_tempogram(curve, 44100, 512, 40.0f, 40.5f, 1.0f)->size(), 1u);
}

TEST(Tempograms, ArgumentErrors) {
    const std::vector<float> curve(10, 1.0f);
    // Each row breaks one argument, and both functions must report it in the same words; only the
    // autocorrelation takes the resolution.
    struct Case {
        std::vector<float> curve;
        std::uint32_t rate, hop;
        float min, max, resolution;
        const char* text;
    };
    const Case cases[] = {
        {{}, 44100, 512, 40, 240, 1, "Invalid input: Novelty curve is empty"},
        {curve, 0, 512, 40, 240, 1, "Invalid input: Sample rate must be > 0"},
        {curve, 44100, 0, 40, 240, 1, "Invalid input: Hop size must be > 0"},
        {curve, 44100, 512, 0, 240, 1, "Invalid input: Invalid BPM range: min=0, max=240"},
        {curve, 44100, 512, 40.5f, 40.5f, 1, "Invalid input: Invalid BPM range: min=40.5, max=40.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fft_tempogram(c.curve, c.rate, c.hop, c.min, c.max).error().describe(), c.text);
        EXPECT_EQ(autocorrelation_tempogram(c.curve, c.rate, c.hop, c.min, c.max, c.resolution).error().describe(), c.text);
    }
    EXPECT_EQ(autocorrelation_tempogram(curve, 44100, 512, 40, 240, 0.0f).error().describe(),
              "Invalid input: BPM resolution must be > 0, got 0");
    // The same curve with good arguments succeeds, so the errors above come from the argument
    // changed in each row.
    EXPECT_TRUE(fft_tempogram(curve, 44100, 512, 40, 240));
}

}  // namespace
