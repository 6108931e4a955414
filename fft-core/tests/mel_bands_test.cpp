/*
 * Checks the spectral measures on a transformed sine and on spectra filled in by hand, whose
 * results can be worked out on paper. The remaining tests pin the frequency range that counts
 * towards the mel bands, the way magnitudes add up inside a band, and the exact agreement between
 * MelBandMap and the direct calculation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "fft-core/mel_bands.hpp"
#include "fft-core/stft_spectrum.hpp"
#include "test_signals.hpp"

namespace {

using namespace fft_core;

// At 48000 / 1024 = 46.875 Hz per bin the sine sits on bin 100, and the Hann window spreads it
// mainly to bins 99 and 101.
std::vector<float> sine_on_bin_100() {
    const auto plan = new_stft_plan(1024);
    return *frame_magnitudes(*plan, signals::sine(100 * 46.875, 48000, 1024), 1024);
}

TEST(SpectralMeasures, SineOnBin100) {
    const std::vector<float> m = sine_on_bin_100();
    EXPECT_NEAR(spectral_centroid(m, 48000, 1024), 4687.5f, 0.5f);
    // Magnitudes of about 1, 2, 1 give powers 1, 4, 1. Up to bin 100 that is 5/6 = 0.833, short of
    // 0.85, so bin 101 crosses: 101 x 46.875 = 4734.375.
    EXPECT_EQ(spectral_rolloff(m, 48000, 1024, 0.85f), 4734.375f);
    EXPECT_NEAR(low_band_ratio(m, 48000, 1024, 250.0f), 0.0f, 1e-6f);

    const MelBands bands = mel_band_energies(m, 48000, 1024);
    const auto strongest = std::max_element(bands.begin(), bands.end());
    EXPECT_NEAR(*strongest, std::log1p(1.0f + 1e-6f), 1e-6f);
    int empty = 0;
    for (float b : bands)
        if (b < 1e-4f) {
            // A band with no energy reads log1p(1e-6), slightly under 1e-6, hence the one percent
            // of slack.
            EXPECT_GE(b, 1e-6f * 0.99f);
            ++empty;
        }
    // Three neighbouring bins reach at most three of the 16 bands.
    EXPECT_GE(empty, 13);
}

TEST(SpectralMeasures, DegenerateInputsGiveZero) {
    const std::vector<float> silent(513, 0.0f);
    const std::vector<float> m = sine_on_bin_100();
    struct Case {
        std::string name;
        std::vector<float> magnitudes;
        std::uint32_t rate;
        std::uint64_t fft;
    };
    const Case cases[] = {
        {"silence", silent, 48000, 1024},
        {"no bins", {}, 48000, 1024},
        {"zero rate", m, 0, 1024},
        {"zero fft size", m, 48000, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Silence must give exact zeros, not the small log value an empty band has beside a strong
        // one.
        EXPECT_EQ(mel_band_energies(tc.magnitudes, tc.rate, tc.fft), MelBands{});
        EXPECT_EQ(spectral_centroid(tc.magnitudes, tc.rate, tc.fft), 0.0f);
        EXPECT_EQ(spectral_rolloff(tc.magnitudes, tc.rate, tc.fft, 0.85f), 0.0f);
        EXPECT_EQ(low_band_ratio(tc.magnitudes, tc.rate, tc.fft, 250.0f), 0.0f);
    }
}

TEST(SpectralRolloff, FractionIsClamped) {
    const std::vector<float> m = sine_on_bin_100();
    const float top = spectral_rolloff(m, 48000, 1024, 1.0f);
    EXPECT_EQ(spectral_rolloff(m, 48000, 1024, 3.0f), top);
    EXPECT_GE(top, 4734.375f);
    // Clamped to 0, the threshold is met at bin 0, which lies at 0 Hz.
    EXPECT_EQ(spectral_rolloff(m, 48000, 1024, -0.5f), 0.0f);
}

TEST(SpectralMeasures, CentroidAndLowBandOnHandMadeSpectra) {
    // 8 bins of a 16-point FFT at 1600 Hz: bin k at 100 k Hz.
    std::vector<float> m(9, 0.0f);
    m[1] = 1.0f;  // 100 Hz
    m[3] = 3.0f;  // 300 Hz
    // The centroid weights by magnitude (1 and 3), while the ratio below uses power (1 and 9).
    EXPECT_FLOAT_EQ(spectral_centroid(m, 1600, 16), (100.0f + 900.0f) / 4.0f);
    EXPECT_FLOAT_EQ(low_band_ratio(m, 1600, 16, 250.0f), 1.0f / 10.0f);
    // The split frequency itself belongs to the low band, so both bins count.
    EXPECT_FLOAT_EQ(low_band_ratio(m, 1600, 16, 300.0f), 1.0f);
    m[0] = 5.0f;  // DC is power but below the 20 Hz edge
    // DC adds 25 to the total of 10 but nothing to the low part.
    EXPECT_FLOAT_EQ(low_band_ratio(m, 1600, 16, 300.0f), 10.0f / 35.0f);
}

// One bin of energy at `hz` (rate / fft = 1 Hz per bin), and where the mel summary puts it.
bool counted(std::uint32_t rate, std::size_t hz) {
    std::vector<float> m(rate / 2 + 1, 0.0f);
    m[hz] = 1.0f;
    const MelBands bands = mel_band_energies(m, rate, rate);
    // A counted bin makes its band the strongest, at about log1p(1) = 0.69; an excluded bin leaves
    // all bands at zero.
    return *std::max_element(bands.begin(), bands.end()) > 0.5f;
}

TEST(MelBandEnergies, UpperEdgeFollowsTheRate) {
    // Both edges are inclusive: the upper is 16000 Hz or half the rate if lower, the lower is 30
    // Hz.
    EXPECT_TRUE(counted(44100, 16000));
    EXPECT_FALSE(counted(44100, 16001));
    EXPECT_TRUE(counted(22050, 11025));
    EXPECT_TRUE(counted(8000, 4000));
    EXPECT_TRUE(counted(8000, 30));
    EXPECT_FALSE(counted(8000, 29));
    EXPECT_FALSE(counted(8000, 0));
}

TEST(MelBandEnergies, LowestAndHighestBandsAndLinearSums) {
    std::vector<float> m(22051, 0.0f);
    m[30] = 1.0f;
    m[16000] = 2.0f;
    m[15999] = 2.0f;
    const MelBands bands = mel_band_energies(m, 44100, 44100);
    // The top band collects 2 + 2 = 4 against 1 here, so the ratio is 0.25; summing squares would
    // give 1/8.
    EXPECT_NEAR(bands[0], std::log1p(0.25f + 1e-6f), 1e-6f);
    EXPECT_NEAR(bands[15], std::log1p(1.0f + 1e-6f), 1e-6f);
}

TEST(MelBandMap, GivesTheSameSummary) {
    const std::vector<float> m = sine_on_bin_100();
    // Built with the spectrum's own bin count, so energies reads the table instead of falling back
    // to the direct function.
    const mel::MelBandMap map(m.size(), 48000, 1024);
    EXPECT_EQ(map.energies(m), mel_band_energies(m, 48000, 1024));
    std::vector<float> noise(m.size());
    // Values run from -0.1 to 0.9, so negative input, which summarise counts as zero, can occur as
    // well.
    for (std::size_t k = 0; k < noise.size(); ++k) noise[k] = std::fabs(std::sin(float(k) * 12.9898f)) - 0.1f;
    EXPECT_EQ(map.energies(noise), mel_band_energies(noise, 48000, 1024));
}

}  // namespace
