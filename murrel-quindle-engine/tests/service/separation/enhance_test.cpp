#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "murrel-quindle-engine/service/separation/enhance.hpp"

namespace {

using namespace murrel_quindle_engine::service::separation::dsp;

pcm_core::AudioBuffer mono(std::vector<float> samples, std::uint32_t rate = 44100) {
    return pcm_core::AudioBuffer{pcm_core::Mono{}, std::move(samples), rate, false};
}

std::vector<float> sine(double hz, double amplitude, std::size_t frames, std::uint32_t rate = 44100) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

double rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

TEST(GateThreshold, FromTheBlockLevels) {
    EXPECT_EQ(adaptive_gate_threshold_db(mono(std::vector<float>(44100, 0.0f))), -72.0f);  // -120 dB raised to the clamp
    EXPECT_EQ(adaptive_gate_threshold_db(mono({}, 44100)), -90.0f);
    EXPECT_EQ(adaptive_gate_threshold_db(mono({0.5f}, 0)), -90.0f);
    EXPECT_EQ(adaptive_gate_threshold_db(pcm_core::AudioBuffer{pcm_core::Multi{0}, {0.5f}, 44100, false}), -90.0f);

    // One second: 20 blocks of 2205 frames, block k at level 0.001 (k + 1), shuffled.
    std::vector<int> order(20);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    std::vector<float> second;
    for (const int k : order) second.insert(second.end(), 2205, 0.001f * float(k + 1));
    // p20 is the fifth value (0.005), p90 the eighteenth (0.018): min(0.02, 0.00144).
    EXPECT_NEAR(adaptive_gate_threshold_db(mono(second)), 20.0 * std::log10(0.00144), 1e-4);

    // Ten frames are one block: its level is both percentiles.
    EXPECT_NEAR(adaptive_gate_threshold_db(mono(std::vector<float>(10, 0.01f))), 20.0 * std::log10(0.0008), 1e-4);
    // Loud material is held at -30 dB.
    EXPECT_EQ(adaptive_gate_threshold_db(mono(std::vector<float>(4410, 0.9f))), -30.0f);

    EXPECT_EQ(percentile_of_sorted({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 0.2), 5.0f);
    EXPECT_EQ(percentile_of_sorted({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 0.9), 18.0f);
    EXPECT_EQ(percentile_of_sorted({7}, 0.9), 7.0f);
}

TEST(GateStage, StartsClosedAndOpensOnNotes) {
    // Half a second of faint noise, then a note, then the noise again.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-0.0003f, 0.0003f);
    std::vector<float> left;
    for (int i = 0; i < 22050; ++i) left.push_back(noise(rng));
    const auto note = sine(82.41, 0.4, 44100);
    left.insert(left.end(), note.begin(), note.end());
    for (int i = 0; i < 44100; ++i) left.push_back(noise(rng));
    pcm_core::AudioBuffer stem{pcm_core::Stereo{}, {}, 44100, false};
    for (const float x : left) {
        stem.samples.push_back(x);
        stem.samples.push_back(x);
    }
    auto gated = gate_stem_adaptive(stem);
    ASSERT_TRUE(gated) << gated.error();
    EXPECT_EQ(gated->layout, pcm_core::ChannelLayout(pcm_core::Mono{}));
    ASSERT_EQ(gated->samples.size(), left.size());
    // Primed closed: the noise before the note never comes through.
    EXPECT_EQ(*std::max_element(gated->samples.begin(), gated->samples.begin() + 22050,
                                [](float a, float b) { return std::abs(a) < std::abs(b); }),
              0.0f);
    // The note passes whole once the gate has opened.
    EXPECT_NEAR(rms(gated->samples, 22050 + 2205, 22050 + 44100 - 2205), rms(left, 22050 + 2205, 22050 + 44100 - 2205), 1e-4);
    // After hold and release the noise is gone again.
    EXPECT_LT(rms(gated->samples, 22050 + 44100 + 22050, gated->samples.size()), 1e-7);
}

TEST(EnhanceStages, ZeroRateStemOnlyGetsTheDownmix) {
    const pcm_core::AudioBuffer stem{pcm_core::Stereo{}, {0.2f, 0.4f, -0.5f, 0.1f}, 0, false};
    auto r = enhance_bass_stem(stem);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->gated.layout, pcm_core::ChannelLayout(pcm_core::Mono{}));
    ASSERT_EQ(r->gated.samples.size(), 2u);
    EXPECT_FLOAT_EQ(r->gated.samples[0], 0.3f);
    EXPECT_FLOAT_EQ(r->gated.samples[1], -0.2f);
    EXPECT_EQ(r->enhanced.samples, r->gated.samples);
    EXPECT_EQ(r->enhanced.sample_rate, 0u);
}

TEST(EnhanceStages, CompressorLinksTheFirstTwoChannels) {
    // Right is half of left; a linked gain keeps that ratio through loud and quiet parts.
    pcm_core::AudioBuffer stereo{pcm_core::Stereo{}, {}, 44100, false};
    const auto loud = sine(110.0, 0.3, 44100), quiet = sine(110.0, 0.01, 44100);
    for (const auto* part : {&loud, &quiet})
        for (const float x : *part) {
            stereo.samples.push_back(x);
            stereo.samples.push_back(0.5f * x);
        }
    const auto out = compress_stem(stereo);
    ASSERT_EQ(out.samples.size(), stereo.samples.size());
    for (std::size_t f = 0; f < out.samples.size() / 2; f += 101)
        EXPECT_NEAR(out.samples[2 * f + 1], 0.5f * out.samples[2 * f], 1e-6f) << f;
    // Quiet passages come up by the make-up gain, loud ones less.
    const std::size_t second = 2 * 44100, settled = 2 * 26460;
    const double quiet_gain = rms(out.samples, second + settled, out.samples.size()) /
                              rms(stereo.samples, second + settled, stereo.samples.size());
    const double loud_gain = rms(out.samples, settled, second) / rms(stereo.samples, settled, second);
    EXPECT_NEAR(quiet_gain, 2.2387211, 0.05);
    EXPECT_LT(loud_gain, quiet_gain * 0.8);
}

TEST(EnhanceStages, SaturatorAndPresenceWorkPerChannel) {
    // Two identical channels come out identical: each has its own fresh state.
    const auto tone = sine(800.0, 0.2, 44100);
    pcm_core::AudioBuffer twin{pcm_core::Stereo{}, {}, 44100, false};
    for (const float x : tone) {
        twin.samples.push_back(x);
        twin.samples.push_back(x);
    }
    for (const auto& out : {saturate_stem(twin), boost_stem_presence(twin)})
        for (std::size_t f = 0; f < tone.size(); f += 97) EXPECT_EQ(out.samples[2 * f], out.samples[2 * f + 1]) << f;

    // +6 dB at 800 Hz, next to nothing at 40 Hz.
    const auto boosted = boost_stem_presence(mono(tone));
    EXPECT_NEAR(rms(boosted.samples, 4410, 44100) / rms(tone, 4410, 44100), 1.995, 0.02);
    const auto low = sine(40.0, 0.2, 44100);
    EXPECT_NEAR(rms(boost_stem_presence(mono(low)).samples, 4410, 44100) / rms(low, 4410, 44100), 1.0, 0.05);
}

TEST(EnhanceStages, EnhancedStemOfABassLine) {
    // Four quiet notes with gaps, in stereo as separation delivers it.
    pcm_core::AudioBuffer stem{pcm_core::Stereo{}, {}, 44100, false};
    for (const double hz : {41.2, 55.0, 73.42, 98.0}) {
        const auto note = sine(hz, 0.08, 22050);
        for (const float x : note) {
            stem.samples.push_back(x);
            stem.samples.push_back(x);
        }
        stem.samples.insert(stem.samples.end(), 2 * 11025, 0.0f);
    }
    auto r = enhance_bass_stem(stem);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->enhanced.samples.size(), stem.samples.size() / 2);
    EXPECT_EQ(r->enhanced.layout, pcm_core::ChannelLayout(pcm_core::Mono{}));
    EXPECT_EQ(r->enhanced.sample_rate, 44100u);
    for (const float x : r->enhanced.samples) {
        ASSERT_TRUE(std::isfinite(x));
        ASSERT_LE(std::abs(x), 1.0f);
    }
    // The notes come out clearly louder, the gaps stay quiet.
    const std::size_t note_end = 22050, gap_end = 33075;
    EXPECT_GT(rms(r->enhanced.samples, 4410, note_end), 2.0 * rms(r->gated.samples, 4410, note_end));
    EXPECT_LT(rms(r->enhanced.samples, note_end + 8820, gap_end), 0.01 * rms(r->enhanced.samples, 4410, note_end));
}

}  // namespace
