/*
 * Checks three steps that act on raw samples: scaling to a target level, cutting silence at the
 * ends, and replacing non-finite values. Normalization changes the vector in place and returns
 * success or an error, so its tests inspect the vector afterwards, while trimming and the finite
 * copy leave their const input alone and return a result. Inputs are built so that the expected
 * gain or cut can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "velmora-dsp/preprocessing/finite.hpp"
#include "velmora-dsp/preprocessing/normalization.hpp"
#include "velmora-dsp/preprocessing/silence.hpp"

namespace {

using namespace velmora_dsp;
using namespace velmora_dsp::preprocessing;
using normalization::normalize_loudness;
using normalization::NormalizationSettings;
using silence::SilenceSettings;
using silence::trim_silence;

std::vector<float> tone(std::size_t n, float amplitude, float rate = 44100.0f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = amplitude * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / rate);
    return v;
}

TEST(Normalization, PeakBringsThePeakToTheCeiling) {
    std::vector<float> v{0.5f, -0.25f, 0.1f};
    ASSERT_TRUE(normalize_loudness(v, {-14.0f, 1.0f, NormalizationMethod::Peak}, 44100.0f));
    // The ceiling 1 dB below full scale is 10^(-1/20) = 0.8913, so a peak of 0.5 needs a gain of
    // about 1.783. The -14 target plays no part in the expected values.
    const float gain = std::pow(10.0f, -1.0f / 20.0f) / 0.5f;
    EXPECT_FLOAT_EQ(v[0], 0.5f * gain);
    EXPECT_NEAR(v[0], 0.8913f, 1e-4);
    EXPECT_FLOAT_EQ(v[1], -0.25f * gain);

    std::vector<float> loud{0.5f, -0.2f};
    ASSERT_TRUE(normalization::peak_normalize(loud, -3.0f));  // negative headroom stops at full scale
    EXPECT_FLOAT_EQ(loud[0], 1.0f);
}

TEST(Normalization, ZerosStayZeroForEveryMethod) {
    for (auto method : {NormalizationMethod::Peak, NormalizationMethod::Rms, NormalizationMethod::Lufs}) {
        // Peak and RMS are both 0 here, so a gain found by plain division would turn the samples
        // into NaN, which the equality check below would catch.
        std::vector<float> v(44100, 0.0f);
        ASSERT_TRUE(normalize_loudness(v, {-14.0f, 1.0f, method}, 44100.0f));
        for (float x : v) ASSERT_EQ(x, 0.0f);
    }
}

TEST(Normalization, RmsTargetAndLimit) {
    std::vector<float> square(1000);
    // Runs of ten samples at -1 and then +1 have an RMS of 1, so the output magnitude is the gain
    // itself. The expected 0.2512 is 10^(-12/20), 2 dB above the -14 passed in.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 10) % 2 ? 1.0f : -1.0f;
    ASSERT_TRUE(normalize_loudness(square, {-14.0f, 1.0f, NormalizationMethod::Rms}, 44100.0f));
    EXPECT_NEAR(std::fabs(square[0]), 0.2512f, 1e-4);

    // RMS 0.01 with a full-scale spike: the gain would clip, so the samples are scaled by 1 / peak.
    std::vector<float> spiky(10000, 0.0f);
    // The spike carries the whole energy: 0.0001 x 10000 - 1 leaves 0 for the other samples, and
    // sqrt(1 / 10000) gives the RMS of 0.01. Reaching 0.2512 would take a gain near 25, so the
    // limit of 1 / 1.0 applies and nothing changes.
    spiky[0] = 1.0f;
    const float rest = std::sqrt((0.0001f * 10000.0f - 1.0f) / 9999.0f);
    for (std::size_t i = 1; i < spiky.size(); ++i) spiky[i] = i % 2 ? rest : -rest;
    const auto before = spiky;
    ASSERT_TRUE(normalize_loudness(spiky, {-14.0f, 1.0f, NormalizationMethod::Rms}, 44100.0f));
    EXPECT_EQ(spiky, before);
}

TEST(Normalization, LufsLevelsAndErrors) {
    std::vector<float> v = tone(441000, 0.01f);
    ASSERT_TRUE(normalize_loudness(v, {-14.0f, 1.0f, NormalizationMethod::Lufs}, 44100.0f));
    // A quiet sine is raised towards -14 LUFS but never above the -1 dB ceiling.
    float peak = 0.0f;
    for (float x : v) peak = std::fmax(peak, std::fabs(x));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, std::pow(10.0f, -1.0f / 20.0f) * 1.0001f);

    std::vector<float> w{0.1f, 0.2f};
    auto zero = normalize_loudness(w, {-14.0f, 1.0f, NormalizationMethod::Lufs}, 0.0f);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().describe(), "Invalid input: Invalid sample rate");
    auto low = normalize_loudness(w, {-14.0f, 1.0f, NormalizationMethod::Lufs}, 2.0f);
    ASSERT_FALSE(low);
    EXPECT_EQ(low.error().describe(), "Invalid input: Sample rate too low for LUFS calculation");
    std::vector<float> empty;
    auto none = normalize_loudness(empty, {}, 44100.0f);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().describe(), "Invalid input: Empty audio samples");
}

TEST(SilenceTrimming, CutsLeadingSilenceAndLongTails) {
    const std::size_t rate = 44100;
    auto track = [&](std::size_t tail) {
        std::vector<float> v(rate, 0.0f);
        const auto music = tone(10 * rate, 0.5f);
        v.insert(v.end(), music.begin(), music.end());
        v.insert(v.end(), tail, 0.0f);
        return v;
    };
    const SilenceSettings defaults{2048, -40.0f, 500};

    // 1 s of silence: frames 0..41 (2048 samples from k x 1024) hold only zeros; frame 42 reaches the music.
    const auto short_tail = track(rate * 3 / 10);
    auto kept = trim_silence(short_tail, 44100, defaults);
    ASSERT_TRUE(kept);
    // Frame 41 ends at 44032, before the music at 44100, and frame 42 starts at 43008, so 43008
    // samples go. The 0.3 s tail stays whole.
    EXPECT_EQ(kept->size(), short_tail.size() - 42 * 1024);

    const auto long_tail = track(rate);
    auto cut = trim_silence(long_tail, 44100, defaults);
    ASSERT_TRUE(cut);
    // The tail's first silent frame starts at the first multiple of 1024 whose frame lies past the music.
    const std::size_t music_end = 11 * rate;
    // Rounding up gives (485100 + 1023) / 1024 = 474, so the cut falls at sample 485376 and 276
    // silent samples stay behind the music. The result holds (474 - 42) x 1024 = 442368 samples.
    const std::size_t tail_frame = (music_end + 1023) / 1024;
    EXPECT_EQ(cut->size(), tail_frame * 1024 - 42 * 1024);
    EXPECT_EQ((*cut)[0], long_tail[42 * 1024]);
}

TEST(SilenceTrimming, ShortInputsAndErrors) {
    const SilenceSettings defaults{2048, -40.0f, 500};
    const auto loud = tone(1000, 0.5f);
    auto whole = trim_silence(loud, 44100, defaults);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 1000u);
    // A constant 0.001 lies at -60 dB, under the -40 dB threshold: input shorter than one frame is
    // still measured, not just passed through.
    const std::vector<float> quiet(1000, 0.001f);
    auto gone = trim_silence(quiet, 44100, defaults);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->empty());
    const std::vector<float> silent(44100 * 3, 0.0f);
    EXPECT_TRUE(trim_silence(silent, 44100, defaults)->empty());
    // Empty input succeeds even with a rate of 0, whereas the same rate is an error below, where
    // there are samples.
    EXPECT_TRUE(trim_silence(std::vector<float>{}, 0, defaults)->empty());

    auto rate = trim_silence(loud, 0, defaults);
    ASSERT_FALSE(rate);
    EXPECT_EQ(rate.error().describe(), "Invalid input: Sample rate must be > 0");
    auto frame = trim_silence(loud, 44100, {0, -40.0f, 500});
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().describe(), "Invalid input: Frame size must be > 0");
    // A one-sample frame would hop by 0.
    EXPECT_FALSE(trim_silence(loud, 44100, {1, -40.0f, 500}));
}

TEST(FiniteCopy, ReplacesNonFiniteSamples) {
    const std::vector<float> in{1.0f, NAN, INFINITY, -INFINITY, -0.5f};
    // The whole-vector comparison also proves that the NaN is gone, since a NaN left in place
    // would not equal anything.
    EXPECT_EQ(finite_copy(in), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, -0.5f}));
}

}  // namespace
