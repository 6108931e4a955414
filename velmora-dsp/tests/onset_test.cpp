/*
 * Checks onset detection from its building blocks up to whole detectors, using small synthetic
 * signals whose answers can be worked out by hand. Samples are cut into overlapping frames,
 * neighbouring frames are compared to give a flux curve, and peaks above a threshold become
 * onsets. The energy detector takes raw samples and reports sample positions, while the spectral
 * flux and HFC detectors take magnitude frames and report frame indices. Failures come back as
 * error values, so tests assert success before dereferencing a result they inspect closely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/onset/energy_flux.hpp"
#include "velmora-dsp/features/onset/hfc.hpp"
#include "velmora-dsp/features/onset/peaks.hpp"
#include "velmora-dsp/features/onset/spectral_flux.hpp"

namespace {

using namespace velmora_dsp;
using namespace velmora_dsp::features;
using Indices = std::vector<std::uint64_t>;
using Frames = std::vector<std::vector<float>>;

TEST(PeakPicking, Table) {
    struct Case {
        std::vector<float> flux;
        float threshold;
        // Frame numbers, one above the position in flux, since flux[i] describes the rise from
        // frame i to frame i + 1: the 1.0 at flux[1] in the first row is reported as 2.
        Indices expected;
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f, 2.0f, 2.0f, 0.0f}, 0.5f, {2, 4}},   // plateau: first sample wins
        {{1.0f, 0.5f, 0.2f}, 0.5f, {1}},                       // first value
        {{0.1f, 0.2f, 0.3f, 0.9f}, 0.5f, {4}},                 // rising to the last value
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.5f, {}},                  // below the threshold
        {{5.0f}, 0.0f, {}},                                    // n = 1 yields nothing
        {{0.0f, NAN, 0.0f, 1.0f, 0.0f}, 0.1f, {4}},            // NaN is never a peak
    };
    for (const Case& c : cases) EXPECT_EQ(onset::pick_flux_peaks(c.flux, c.threshold), c.expected);
}

TEST(PeakPicking, PercentileThreshold) {
    std::vector<float> values(100);
    // Descending input proves that the values are ranked first: values[80] is 19, while rank 80
    // holds 80. A fraction of 1.0 has to stop at the last rank, 99, rather than run past the end.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(99 - i);
    EXPECT_EQ(onset::percentile_threshold(values, 0.8f), 80.0f);
    EXPECT_EQ(onset::percentile_threshold(values, 1.0f), 99.0f);
    EXPECT_EQ(onset::percentile_threshold(values, 0.0f), 0.0f);
}

TEST(PeakPicking, FramesToPositions) {
    // Unsorted and repeated frames come out sorted and unique. The limit is exclusive, so frame
    // 40, at exactly 40 * 512, is dropped, as is the largest 64-bit index, whose product with the
    // hop does not fit in 64 bits.
    const Indices frames{7, 2, 2, 0, 40, ~std::uint64_t{0}};
    EXPECT_EQ(onset::onset_positions_from_frames(frames, 512, 40 * 512), (Indices{0, 1024, 3584}));
}

TEST(Spectrogram, FrameCounts) {
    const std::vector<float> short_input(2047, 0.1f);
    EXPECT_TRUE(chroma::extractor::compute_magnitude_spectrogram(short_input, 2048, 512).empty());
    // One sample short of a second frame. The count is (length - 2048) / 512 + 1 in whole numbers,
    // so 2559 samples give 1 frame and 4096 give 5; each frame has 2048 / 2 + 1 = 1025 bins.
    const std::vector<float> one(2048 + 511, 0.1f);
    const auto s = chroma::extractor::compute_magnitude_spectrogram(one, 2048, 512);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].size(), 1025u);
    EXPECT_EQ(chroma::extractor::compute_magnitude_spectrogram(std::vector<float>(4096, 0.0f), 2048, 512).size(), 5u);
}

TEST(Spectrogram, HannWindowedMagnitudes) {
    // A constant frame: the DC bin holds the window sum, the far bins nothing.
    const std::vector<float> ones(1024, 1.0f);
    const auto s = chroma::extractor::compute_magnitude_spectrogram(ones, 1024, 512);
    ASSERT_EQ(s.size(), 1u);
    float window_sum = 0.0f;
    // Dividing by 1023, not 1024, makes the window symmetric with zeros at both ends. Its sum is
    // then about 511.5; the periodic form would sum to 512 and miss the tolerance of 1e-2.
    for (int i = 0; i < 1024; ++i) window_sum += 0.5f * (1.0f - std::cos(static_cast<float>(i) * 6.2831855f / 1023.0f));
    EXPECT_NEAR(s[0][0], window_sum, 1e-2);
    EXPECT_LT(s[0][100], 1e-3);
}

TEST(EnergyFlux, StepAndEdgeCases) {
    std::vector<float> step(44100, 0.0f);
    for (std::size_t i = 20000; i < step.size(); ++i) step[i] = 0.5f;
    auto onsets = onset::energy_flux::detect_energy_flux_onsets(step, 2048, 512, -20.0f);
    ASSERT_TRUE(onsets);
    ASSERT_EQ(onsets->size(), 1u);
    // One of the first two frames that contain the step (frames start every 512 samples).
    const std::uint64_t p = (*onsets)[0];
    // The bounds mean 17952 < p <= 20512, which for multiples of 512 admits starts from 18432 to
    // 20480.
    EXPECT_TRUE(p + 2048 > 20000 && p <= 20000 + 512) << p;

    const std::vector<float> constant(44100, 0.3f);
    EXPECT_TRUE(onset::energy_flux::detect_energy_flux_onsets(constant, 2048, 512, -20.0f)->empty());
    EXPECT_TRUE(onset::energy_flux::detect_energy_flux_onsets(std::vector<float>(2000, 1.0f), 2048, 512, -20.0f)->empty());
    // Exactly one frame (fewer than frame + hop samples): no flux at all.
    EXPECT_TRUE(onset::energy_flux::detect_energy_flux_onsets(std::vector<float>(2048 + 511, 1.0f), 2048, 512, -20.0f)->empty());
    // Empty input succeeds even with zero sizes, whereas the same zeros with real samples are
    // errors, so emptiness has to be tested first.
    EXPECT_TRUE(onset::energy_flux::detect_energy_flux_onsets(std::vector<float>{}, 0, 0, -20.0f)->empty());
    EXPECT_EQ(onset::energy_flux::detect_energy_flux_onsets(constant, 0, 512, -20.0f).error().describe(),
              "Invalid input: Frame size must be > 0");
    EXPECT_EQ(onset::energy_flux::detect_energy_flux_onsets(constant, 2048, 0, -20.0f).error().describe(),
              "Invalid input: Hop size must be > 0");
}

TEST(EnergyFlux, ThinsPositionsCloserThanHalfAHop) {
    // Bursts every 4 hops: each gives one onset, all at least hop / 2 apart.
    std::vector<float> clicks(64 * 512, 0.0f);
    // b runs 4, 8, ..., 56, giving 14 bursts. Each lies wholly inside two overlapping frames, b -
    // 1 and b, so the energy rises once on entry and then holds level.
    for (std::size_t b = 4; b < 60; b += 4) {
        for (std::size_t i = 0; i < 256; ++i) clicks[b * 512 + i] = 0.8f;
    }
    auto onsets = onset::energy_flux::detect_energy_flux_onsets(clicks, 1024, 512, -20.0f);
    ASSERT_TRUE(onsets);
    EXPECT_EQ(onsets->size(), 14u);
    for (std::size_t i = 1; i < onsets->size(); ++i) EXPECT_GE((*onsets)[i] - (*onsets)[i - 1], 256u);
}

TEST(SpectralDetectors, ErrorsInOrder) {
    const Frames ragged{std::vector<float>(1025, 1.0f), std::vector<float>(1024, 1.0f)};
    const Frames empty_bins{{}, {}};
    const Frames fine{std::vector<float>(8, 1.0f), std::vector<float>(8, 2.0f)};
    struct Case {
        const Frames* frames;
        std::uint32_t rate;
        float percentile;
        // Expected error text; nullptr means that spectral flux must succeed, as it takes no
        // sample rate.
        const char* spectral;
        const char* hfc;
    };
    const Case cases[] = {
        {&ragged, 44100, 0.8f, "Invalid input: Inconsistent frame lengths: frame 0 has 1025 bins, frame 1 has 1024 bins",
         "Invalid input: Inconsistent frame lengths: frame 0 has 1025 bins, frame 1 has 1024 bins"},
        {&empty_bins, 44100, 0.8f, "Invalid input: Empty magnitude frames", "Invalid input: Empty magnitude frames"},
        {&fine, 44100, 1.5f, "Invalid input: Threshold percentile must be in [0, 1], got 1.5",
         "Invalid input: Threshold percentile must be in [0, 1], got 1.5"},
        {&fine, 0, 0.8f, nullptr, "Invalid input: Sample rate must be > 0"},
    };
    for (const Case& c : cases) {
        auto sf = onset::spectral_flux::detect_spectral_flux_onsets(*c.frames, c.percentile);
        if (c.spectral) EXPECT_EQ(sf.error().describe(), c.spectral);
        else EXPECT_TRUE(sf);
        auto h = onset::hfc::detect_hfc_onsets(*c.frames, c.rate, c.percentile);
        EXPECT_EQ(h.error().describe(), c.hfc);
    }
    // No frames gives an empty result before the rate of 0 is rejected.
    EXPECT_TRUE(onset::hfc::detect_hfc_onsets(Frames{}, 0, 0.8f)->empty());
    EXPECT_TRUE(onset::spectral_flux::detect_spectral_flux_onsets(Frames{std::vector<float>(4, 1.0f)}, 0.8f)->empty());
}

TEST(SpectralDetectors, FindTheRisingFrames) {
    // Quiet frames with a comb-shaped spectrum and a flat broadband burst at frames 10 and 30:
    // after per-frame normalisation the burst raises the odd bins.
    Frames frames(40, std::vector<float>(64, 0.0f));
    for (auto& f : frames) {
        for (std::size_t b = 0; b < 64; ++b) f[b] = b % 2 ? 0.001f : 0.01f;
    }
    // Quiet odd bins are a tenth of the even ones, and the burst makes them equal. Flat quiet
    // frames would have the burst's shape once normalised, leaving no rise to find.
    frames[10].assign(64, 1.0f);
    frames[30].assign(64, 1.0f);
    auto h = onset::hfc::detect_hfc_onsets(frames, 44100, 0.8f);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, (Indices{10, 30}));
    auto sf = onset::spectral_flux::detect_spectral_flux_onsets(frames, 0.8f);
    ASSERT_TRUE(sf);
    EXPECT_EQ(*sf, (Indices{10, 30}));
    // Percentile 1.0 puts the threshold at the largest flux value, and a peak must exceed it, so
    // not even the bursts qualify.
    EXPECT_TRUE(onset::spectral_flux::detect_spectral_flux_onsets(frames, 1.0f)->empty());
}

}  // namespace
