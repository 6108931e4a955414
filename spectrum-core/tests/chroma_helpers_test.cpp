/*
 * Checks the pitch helpers on small hand-made spectra whose bins sit at whole Hz, so expected
 * cents and classes can be worked out by hand. It then compares the precomputed maps with the
 * plain helpers on a dense spectrum, asking for exact equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "spectrum-core/chroma_helpers.hpp"

namespace {

using namespace spectrum_core;

// rate == fft size: bin k sits at k Hz.
std::vector<float> peaks(std::size_t bins, std::initializer_list<std::pair<std::size_t, float>> at) {
    // Each k must be below `bins`; bins not listed stay silent.
    std::vector<float> m(bins, 0.0f);
    for (auto [k, v] : at) m[k] = v;
    return m;
}

// The same formula in double precision, as a reference for the float code under test.
double cents_above_nearest(double hz) {
    const double x = 12.0 * std::log2(hz / 440.0) + 69.0;
    return (x - std::round(x)) * 100.0;
}

TEST(TuningOffset, SingleBinsAboveThePitchGrid) {
    // 448 Hz is 31.2 cents above A4; 458 Hz is 69.4 cents above it, so 30.6 below A#4.
    const auto sharp = tuning_offset_cents(peaks(1001, {{448, 1.0f}}), 2000, 2000);
    ASSERT_TRUE(sharp);
    EXPECT_NEAR(*sharp, cents_above_nearest(448.0), 0.01);
    EXPECT_NEAR(*sharp, 31.2, 0.05);
    const auto flat = tuning_offset_cents(peaks(1001, {{458, 1.0f}}), 2000, 2000);
    ASSERT_TRUE(flat);
    EXPECT_NEAR(*flat, -30.59, 0.01);
    EXPECT_NEAR(*flat, cents_above_nearest(458.0), 0.01);
    // Weighted by magnitude: one part at +31.2 and three parts at 0.
    const auto mixed = tuning_offset_cents(peaks(1001, {{448, 1.0f}, {440, 3.0f}}), 2000, 2000);
    // The bin at 440 Hz adds weight but no deviation: (31.2 * 1 + 0 * 3) / 4 = 7.8 cents.
    EXPECT_NEAR(*mixed, cents_above_nearest(448.0) / 4.0, 0.01);
}

TEST(TuningOffset, NoneWithoutWeightBetween50And5000Hz) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<float> m;
        std::uint32_t rate;
        std::uint64_t fft;
    };
    // Peaks at 49 and 5001 Hz lie one bin outside the limits. The negative and NaN magnitudes sit
    // at valid pitches, so only their weight can rule them out.
    const Case cases[] = {
        {"below 50 Hz", peaks(6001, {{0, 5.0f}, {49, 1.0f}}), 12000, 12000},
        {"above 5000 Hz", peaks(6001, {{5001, 1.0f}}), 12000, 12000},
        {"silence", peaks(6001, {}), 12000, 12000},
        {"negative and NaN only", peaks(6001, {{440, -1.0f}, {441, nan}}), 12000, 12000},
        {"zero rate", peaks(6001, {{440, 1.0f}}), 0, 12000},
        {"zero fft size", peaks(6001, {{440, 1.0f}}), 12000, 0},
        {"no bins", {}, 12000, 12000},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_FALSE(tuning_offset_cents(tc.m, tc.rate, tc.fft));
    }
    // Both limits belong to the range, so a peak exactly on either one gives a result.
    EXPECT_TRUE(tuning_offset_cents(peaks(6001, {{50, 1.0f}}), 12000, 12000));
    EXPECT_TRUE(tuning_offset_cents(peaks(6001, {{5000, 1.0f}}), 12000, 12000));
}

TEST(BandChroma, APitchesGiveClassNine) {
    // 110, 440 and 880 Hz are notes 45, 69 and 81, each 9 modulo 12, so octaves fold into one
    // class and 3.5 / 3.5 gives exactly 1.
    const Chroma c = band_chroma(peaks(1001, {{440, 1.0f}, {880, 0.5f}, {110, 2.0f}}), 2000, 2000, 20.0f, 5000.0f);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(c[i], i == 9 ? 1.0f : 0.0f) << i;
}

TEST(BandChroma, SumsClassesWithinTheBandAndNormalises) {
    // 262 Hz rounds to C4, 330 Hz to E4, 392 Hz to G4; 1000 Hz is outside [20, 500].
    const Chroma c =
        band_chroma(peaks(1001, {{262, 2.0f}, {330, 1.0f}, {392, 1.0f}, {1000, 9.0f}}), 2000, 2000, 20.0f, 500.0f);
    // The weights inside the band add up to 2 + 1 + 1 = 4, so C gets 2 / 4; had the peak at 1000
    // Hz counted, the shares would be far smaller.
    EXPECT_FLOAT_EQ(c[0], 0.5f);
    EXPECT_FLOAT_EQ(c[4], 0.25f);
    EXPECT_FLOAT_EQ(c[7], 0.25f);
    EXPECT_EQ(band_chroma(peaks(3, {}), 2000, 2000, 20.0f, 5000.0f), Chroma{});
    // The band starts at 0 Hz here, so the frequency limits alone would let bin 0 in.
    EXPECT_EQ(band_chroma(peaks(1001, {{0, 1.0f}}), 2000, 2000, 0.0f, 5000.0f), Chroma{}) << "DC never counts";
    EXPECT_EQ(band_chroma(peaks(1001, {{440, 1.0f}}), 0, 2000, 20.0f, 5000.0f), Chroma{});
}

TEST(BinMaps, GiveTheSameResultsAsTheHelpers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::uint32_t rate = 44100;
    const std::uint64_t fft = 4096;
    std::vector<float> m(fft / 2 + 1);
    // Subtracting 1 makes many magnitudes negative, so the clipping to zero is exercised on both
    // routes.
    for (std::size_t k = 0; k < m.size(); ++k) m[k] = std::fabs(std::sin(float(k) * 0.7312f)) * float(k % 13) - 1.0f;
    // Bin 300 lies near 3230 Hz, inside both ranges, so the NaN really reaches the accumulators.
    m[300] = nan;
    const TuningMap tuning(m.size(), rate, fft);
    const BandChromaMap chroma(m.size(), rate, fft, 20.0f, 5000.0f);
    EXPECT_EQ(tuning.offset_cents(m), tuning_offset_cents(m, rate, fft));
    EXPECT_EQ(chroma.chroma(m), band_chroma(m, rate, fft, 20.0f, 5000.0f));
    // 700 bins do not match the tables, which forces the fallback to the plain helpers. Bin 699 is
    // near 7526 Hz, so the cut spectrum still spans the full pitch range.
    const std::vector<float> shorter(m.begin(), m.begin() + 700);
    EXPECT_EQ(tuning.offset_cents(shorter), tuning_offset_cents(shorter, rate, fft));
    EXPECT_EQ(chroma.chroma(shorter), band_chroma(shorter, rate, fft, 20.0f, 5000.0f));
}

}  // namespace
