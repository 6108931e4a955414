/*
 * Splits magnitude spectrograms into harmonic and percussive halves and checks where tones and
 * clicks end up. A median along time favours sustained bins, a median along frequency favours
 * broadband frames, and the two masks share each cell between the halves. The percussive half then
 * feeds onset detection, which returns frame indices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "velmora-dsp/features/chroma/extractor.hpp"
#include "velmora-dsp/features/onset/hpss.hpp"

namespace {

using namespace velmora_dsp;
using namespace velmora_dsp::features::onset::hpss;
using Frames = std::vector<std::vector<float>>;

void expect_sum_is_input(const HpssResult& r, const Frames& x) {
    ASSERT_EQ(r.harmonic.size(), x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
        for (std::size_t b = 0; b < x[k].size(); ++b) {
            // The tolerance grows with the cell, because float rounding in large magnitudes would
            // exceed a fixed 1e-5.
            ASSERT_NEAR(r.harmonic[k][b] + r.percussive[k][b], x[k][b], 1e-5f * std::fmax(1.0f, x[k][b])) << k << " " << b;
        }
    }
}

TEST(Hpss, ToneAndClickSplitAndSumToTheInput) {
    // Two seconds of a sustained 440 Hz tone with one click in the middle.
    const std::size_t rate = 44100;
    std::vector<float> audio(2 * rate);
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / 44100.0f);
    for (std::size_t i = rate; i < rate + 64; ++i) audio[i] += 0.9f;
    const Frames x = features::chroma::extractor::compute_magnitude_spectrogram(audio, 2048, 512);
    auto r = hpss_separate(x, 10);
    ASSERT_TRUE(r) << r.error().describe();
    expect_sum_is_input(*r, x);

    // The tone's bin (440 Hz = bin 20.4) is harmonic away from the click; high bins of the click
    // frame are percussive.
    const std::size_t tone_bin = 20;
    // Frame 10 and the ten frames on either side end by sample 12288, long before the click at
    // 44100.
    const std::size_t quiet_frame = 10;
    EXPECT_GT(r->harmonic[quiet_frame][tone_bin], 0.9f * x[quiet_frame][tone_bin]);
    const std::size_t click_frame = rate / 512 - 1;  // frames 82..86 cover the click
    float perc = 0.0f, harm = 0.0f;
    // These bins start near 4.3 kHz, well above the tone, so the click dominates them.
    for (std::size_t b = 200; b < 1000; ++b) {
        perc += r->percussive[click_frame][b];
        harm += r->harmonic[click_frame][b];
    }
    EXPECT_GT(perc, 4.0f * harm);

    // The result is moved from here and must not be read afterwards.
    auto onsets = detect_percussive_onsets(std::move(*r), 0.8f);
    ASSERT_TRUE(onsets);
    ASSERT_FALSE(onsets->empty());
    bool near_click = false;
    // A frame counts when its 2048 samples reach the click's start, which is true for frames 83 to
    // 86. One such onset is enough.
    for (std::uint64_t f : *onsets) near_click |= f * 512 + 2048 >= rate && f * 512 <= rate;
    EXPECT_TRUE(near_click);
}

TEST(Hpss, StationaryToneIsHarmonicAndClickIsPercussive) {
    Frames tone(5, std::vector<float>(32, 0.0f));
    for (auto& f : tone) f[7] = 1.0f;
    auto t = hpss_separate(tone, 10);
    ASSERT_TRUE(t);
    // In bin 7 the median over time is 1 and the median over neighbouring bins is 0, so the whole
    // cell goes to the harmonic half. The click below is the mirror case.
    for (std::size_t k = 0; k < tone.size(); ++k) {
        EXPECT_FLOAT_EQ(t->harmonic[k][7], 1.0f);
        EXPECT_FLOAT_EQ(t->percussive[k][7], 0.0f);
    }
    Frames click(5, std::vector<float>(32, 0.0f));
    click[2].assign(32, 1.0f);
    auto c = hpss_separate(click, 10);
    ASSERT_TRUE(c);
    for (std::size_t b = 0; b < 32; ++b) {
        EXPECT_FLOAT_EQ(c->percussive[2][b], 1.0f);
        EXPECT_FLOAT_EQ(c->harmonic[2][b], 0.0f);
    }
}

TEST(Hpss, DegenerateInputs) {
    // One frame: the time median is the cell itself; the halves still sum to the input.
    const Frames one{{0.5f, 1.0f, 0.0f, 2.0f}};
    auto r1 = hpss_separate(one, 10);
    ASSERT_TRUE(r1);
    expect_sum_is_input(*r1, one);
    const Frames zeros(4, std::vector<float>(8, 0.0f));
    // Both medians are 0 here, so the mask must not end up as 0 / 0.
    auto rz = hpss_separate(zeros, 10);
    ASSERT_TRUE(rz);
    EXPECT_EQ(rz->harmonic, zeros);
    EXPECT_EQ(rz->percussive, zeros);
    // Margin 0: both medians equal their inputs, so every mask is one half.
    const Frames x{{1.0f, 3.0f}, {2.0f, 4.0f}};
    auto r0 = hpss_separate(x, 0);
    ASSERT_TRUE(r0);
    EXPECT_EQ(r0->harmonic, (Frames{{0.5f, 1.5f}, {1.0f, 2.0f}}));
    EXPECT_EQ(r0->percussive, r0->harmonic);
}

TEST(Hpss, Errors) {
    EXPECT_EQ(hpss_separate(Frames{}, 10).error().describe(), "Invalid input: Empty spectrogram");
    // The empty first frame is reported before the differing lengths are.
    EXPECT_EQ(hpss_separate(Frames{{}, {1.0f}}, 10).error().describe(), "Invalid input: Empty frames");
    EXPECT_EQ(hpss_separate(Frames{{1.0f, 2.0f}, {1.0f}}, 10).error().describe(),
              "Invalid input: Inconsistent frame lengths: frame 0 has 2 bins, frame 1 has 1 bins");
    EXPECT_EQ(detect_hpss_onsets(Frames{{1.0f}, {2.0f}}, -0.5f).error().describe(),
              "Invalid input: Threshold percentile must be in [0, 1], got -0.5");
    // Frames of different lengths still work: each sums its own bins.
    auto ragged = detect_hpss_onsets(Frames{{0.0f}, {0.0f, 0.0f}, {5.0f, 5.0f, 5.0f}, {0.0f}}, 0.5f);
    ASSERT_TRUE(ragged);
    // Only the rise into frame 2 is an onset; the drop back to zero at frame 3 is not.
    EXPECT_EQ(*ragged, (std::vector<std::uint64_t>{2}));
}

}  // namespace
