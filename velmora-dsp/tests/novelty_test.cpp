#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "features/period/novelty_parts.hpp"
#include "features/period/novelty_stream.hpp"
#include "test_signals.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/period/novelty.hpp"

namespace {

using namespace velmora_dsp::features::period::novelty;
using Frames = std::vector<std::vector<float>>;

TEST(Novelty, FrameChecks) {
    const Frames ragged{std::vector<float>(1025, 1.0f), std::vector<float>(1025, 1.0f), std::vector<float>(1024, 1.0f)};
    const char* text = "Invalid input: Inconsistent frame lengths: frame 0 has 1025 bins, frame 2 has 1024 bins";
    EXPECT_EQ(validate_spectrogram_frames(ragged).error().describe(), text);
    EXPECT_EQ(spectral_flux_novelty(ragged, 4).error().describe(), text);
    EXPECT_EQ(energy_flux_novelty(ragged).error().describe(), text);
    EXPECT_EQ(hfc_novelty(ragged, 44100).error().describe(), text);
    EXPECT_EQ(mel_flux_novelty(ragged, 44100, 40, 30.0f, 8000.0f, 2).error().describe(), text);
    EXPECT_EQ(band_hfc_novelty(ragged, 1, 9).error().describe(), text);
    const Frames empty_bins{{}, {}};
    EXPECT_EQ(energy_flux_novelty(empty_bins).error().describe(), "Invalid input: Empty magnitude frames");
    EXPECT_EQ(*validate_spectrogram_frames(Frames{{}}), 0u);

    // One frame: every function gives an empty curve; no frames: HFC succeeds even at rate 0.
    const Frames one{std::vector<float>(16, 1.0f)};
    EXPECT_TRUE(spectral_flux_novelty(one, 4)->empty());
    EXPECT_TRUE(energy_flux_novelty(one)->empty());
    EXPECT_TRUE(hfc_novelty(one, 44100)->empty());
    EXPECT_TRUE(mel_flux_novelty(one, 44100, 40, 30.0f, 8000.0f, 2)->empty());
    EXPECT_TRUE(hfc_novelty(Frames{}, 0)->empty());
    EXPECT_EQ(hfc_novelty(one, 0).error().describe(), "Invalid input: Sample rate must be > 0");
    const Frames two{std::vector<float>(16, 1.0f), std::vector<float>(16, 1.0f)};
    EXPECT_EQ(mel_flux_novelty(two, 0, 40, 30.0f, 8000.0f, 2).error().describe(), "Invalid input: Sample rate must be > 0");
    EXPECT_EQ(mel_flux_novelty(Frames{{1.0f}, {1.0f}}, 44100, 40, 30.0f, 8000.0f, 2).error().describe(),
              "Invalid input: Not enough FFT bins");
}

TEST(Novelty, SpectralFluxCurves) {
    const Frames same{std::vector<float>(16, 1.0f), std::vector<float>(16, 1.0f)};
    EXPECT_EQ(*spectral_flux_novelty(same, 4), (NoveltyCurve{0.0f}));

    Frames impulse(3, std::vector<float>(32, 0.0f));
    impulse[1][10] = 1.0f;
    EXPECT_EQ(*spectral_flux_novelty(impulse, 4), (NoveltyCurve{1.0f, 0.0f}));

    // A partial moving by up to the radius adds nothing; one bin further it does.
    auto moved = [](std::size_t shift) {
        Frames f(3, std::vector<float>(64, 0.0f));
        f[0][20] = 1.0f;
        f[1][20] = 1.0f;  // frame 0 -> 1 is a real rise elsewhere, to normalise by
        f[1][50] = 1.0f;
        f[2][20 + shift] = 1.0f;
        return f;
    };
    EXPECT_EQ((*spectral_flux_novelty(moved(4), 4))[1], 0.0f);
    EXPECT_GT((*spectral_flux_novelty(moved(5), 4))[1], 0.0f);
}

TEST(Novelty, BandsEnergyAndHfc) {
    Frames f(3, std::vector<float>(16, 0.0f));
    f[1][12] = 2.0f;
    f[2][12] = 1.0f;
    f[2][3] = 3.0f;
    EXPECT_TRUE(band_energy_flux_novelty(f, 10, 11)->empty());
    EXPECT_TRUE(band_spectral_flux_novelty(f, 4, 40, 60)->empty());
    EXPECT_EQ(*energy_flux_novelty(f), (NoveltyCurve{4.0f / 6.0f, 1.0f}));
    EXPECT_EQ(*band_energy_flux_novelty(f, 10, 16), (NoveltyCurve{1.0f, 0.0f}));
    // HFC uses the absolute bin index: 12 x 4 = 48, then 12 x 1 + 3 x 9 = 39.
    EXPECT_EQ(*hfc_novelty(f, 44100), (NoveltyCurve{1.0f, 0.0f}));
    EXPECT_EQ(*band_hfc_novelty(f, 2, 5), (NoveltyCurve{0.0f, 1.0f}));
}

TEST(Novelty, MelFlux) {
    Frames f(3, std::vector<float>(1025, 0.0f));
    for (std::size_t b = 100; b < 200; ++b) f[1][b] = 1.0f;
    // N = 2 builds 4 bands; fh = 0 and infinity both mean the Nyquist frequency.
    auto a = mel_flux_novelty(f, 44100, 2, 30.0f, 0.0f, 2);
    auto b = mel_flux_novelty(f, 44100, 4, 30.0f, std::numeric_limits<float>::infinity(), 2);
    auto c = mel_flux_novelty(f, 44100, 4, 30.0f, 22050.0f, 2);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(*b, *c);
    EXPECT_EQ(*a, (NoveltyCurve{1.0f, 0.0f}));
    // At a low rate with many bands the points are pushed up one bin at a time and stay in range.
    Frames tiny(3, std::vector<float>(9, 0.0f));
    tiny[1][8] = 1.0f;
    auto t = mel_flux_novelty(tiny, 800, 40, 30.0f, 400.0f, 2);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), 2u);
}

TEST(Novelty, Combination) {
    std::vector<float> a(100), b(99), c(98);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i % 7) / 6.0f;
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<float>(i % 5) / 4.0f;
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<float>(i % 3) / 2.0f;
    const auto v = combine_novelty(a, b, c, 0.5f, 0.3f, 0.2f, 16, 5);
    EXPECT_EQ(v.size(), 98u);
    float m = 0.0f;
    for (float x : v) m = std::fmax(m, x);
    EXPECT_EQ(m, 1.0f);
    EXPECT_TRUE(combine_novelty(a, b, std::vector<float>{}, 1, 1, 1, 16, 5).empty());
    for (float x : combine_novelty(a, b, c, 0.0f, -1.0f, NAN, 16, 5)) EXPECT_EQ(x, 0.0f);

    // local_mean 1 and smooth 1 skip both steps: only the two normalisations remain.
    const std::vector<float> x{0.0f, 2.0f, 1.0f, 4.0f};
    EXPECT_EQ(combine_novelty(x, x, x, 1.0f, 1.0f, 2.0f, 1, 1), (NoveltyCurve{0.0f, 0.5f, 0.25f, 1.0f}));
    // smooth 5 on a two-value curve is skipped.
    const std::vector<float> two{1.0f, 3.0f};
    EXPECT_EQ(combine_novelty(two, two, two, 1, 1, 1, 1, 5), (NoveltyCurve{1.0f / 3.0f, 1.0f}));
    // Local mean: u[i] = v[i] - mean of its window, floored at 0; smoothing averages the windows.
    // With [0, 0.5, 0.25, 1] and h = 1 that leaves [0, 0.25, 0, 0.375] before renormalising.
    const auto lm = combine_novelty(x, x, x, 1, 1, 1, 2, 1);
    ASSERT_EQ(lm.size(), 4u);
    EXPECT_EQ(lm[0], 0.0f);
    EXPECT_NEAR(lm[1], 0.25f / 0.375f, 1e-6);
    EXPECT_EQ(lm[2], 0.0f);
    EXPECT_EQ(lm[3], 1.0f);
    // A constant curve becomes all zeros after local-mean subtraction.
    const std::vector<float> flat(20, 0.7f);
    for (float y : combine_novelty(flat, flat, flat, 1, 1, 1, 16, 5)) EXPECT_EQ(y, 0.0f);
}

}  // namespace


namespace {

TEST(Novelty, OneWalkGivesTheCurvesOfTheSeparateFunctions) {
    const auto frames = velmora_dsp::features::chroma::extractor::compute_magnitude_spectrogram(
        velmora_test::drum_loop(110.0f, 6.0f), 2048, 512);
    auto bank = parts::build_mel_filterbank(1025, 44100, 40, 30.0f, 8000.0f);
    NoveltyAccumulator acc(1025, 4, {{1, 9}, {93, 372}}, bank, 2);
    for (const auto& f : frames) acc.add(f);
    const NoveltyTriple full = acc.full();
    EXPECT_EQ(full.spectral_flux, *spectral_flux_novelty(frames, 4));
    EXPECT_EQ(full.energy_flux, *energy_flux_novelty(frames));
    EXPECT_EQ(full.hfc, *hfc_novelty(frames, 44100));
    const NoveltyTriple low = acc.range(0);
    EXPECT_EQ(low.spectral_flux, *band_spectral_flux_novelty(frames, 4, 1, 9));
    EXPECT_EQ(low.energy_flux, *band_energy_flux_novelty(frames, 1, 9));
    EXPECT_EQ(low.hfc, *band_hfc_novelty(frames, 1, 9));
    const NoveltyTriple high = acc.range(1);
    EXPECT_EQ(high.spectral_flux, *band_spectral_flux_novelty(frames, 4, 93, 372));
    EXPECT_EQ(high.hfc, *band_hfc_novelty(frames, 93, 372));
    EXPECT_EQ(acc.mel(), *mel_flux_novelty(frames, 44100, 40, 30.0f, 8000.0f, 2));
}

TEST(MaxFilteredFlux, NeighbourhoodMaximumMatchesTheWholeNeighbourhood) {
    // Against the maximum of every bin's whole neighbourhood, on noise with runs of zeros and
    // equal values, for several radii and sub-ranges.
    velmora_test::Noise noise(7);
    std::vector<float> previous(300), current(300);
    for (std::size_t i = 0; i < previous.size(); ++i) {
        previous[i] = i % 37 < 5 ? 0.0f : i % 23 < 3 ? 0.5f : std::fabs(noise.next());
        current[i] = std::fabs(noise.next());
    }
    std::vector<float> scratch;  // kept between calls, as the streaming accumulator does
    for (std::uint64_t radius : {0u, 1u, 2u, 4u, 9u, 400u}) {
        for (auto [lo, hi] : {std::pair<std::size_t, std::size_t>{0, 300}, {1, 9}, {9, 93}, {93, 94}, {5, 5}}) {
            const std::size_t r = std::max<std::uint64_t>(radius, 1);
            float sum = 0.0f;
            for (std::size_t k = lo; k < hi; ++k) {
                float m = 0.0f;
                for (std::size_t j = k >= lo + r ? k - r : lo; j < std::min(hi, k + r + 1); ++j) m = std::max(m, previous[j]);
                const float t = std::fmax(current[k] - m, 0.0f);
                sum += t * t;
            }
            EXPECT_EQ(velmora_dsp::features::period::novelty::parts::max_filtered_flux(previous.data(), current.data(), lo, hi, radius, scratch),
                      std::sqrt(sum))
                << radius << " " << lo << " " << hi;
        }
    }
}

}  // namespace
