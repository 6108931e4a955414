/*
 * Checks how bad input is refused when a TonalInput is built, down to the exact error text, and
 * the bounds that hold the chord settings and the ranking score, using small hand-made values and
 * no real audio.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tonality-core/chord/spectral/records.hpp"

namespace {

using namespace tonality_core::chord::spectral;

TEST(TonalInput, Checks) {
    const std::vector<float> mono(100, 0.1f), side(99, 0.1f);
    const auto mismatch = TonalInput::create(mono, std::span<const float>(side), 44100, 1.0f);
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error(), TonalInputError::side_length_mismatch(99, 100));
    EXPECT_EQ(mismatch.error().message(), "tonal spectral side length 99 differs from mono length 100");
    // The mismatch of 99 against 100 samples is accepted when the duration is zero or the mono
    // signal is empty.
    EXPECT_TRUE(TonalInput::create(mono, std::span<const float>(side), 44100, 0.0f));
    EXPECT_TRUE(TonalInput::create({}, std::span<const float>(side), 44100, 1.0f));
    for (float d : {NAN, INFINITY, -INFINITY}) {
        const auto bad = TonalInput::create(mono, std::nullopt, 44100, d);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().message(), "tonal spectral duration must be finite");
    }
}

TEST(ChordConfig, Limits) {
    EXPECT_EQ(clamped_min_chord_seconds(ChordAnalysisConfig{}), 0.45f);
    EXPECT_EQ(clamped_min_chord_seconds(ChordAnalysisConfig{.min_chord_seconds = 0.1f}), 0.18f);
    EXPECT_EQ(alternatives_limit(ChordAnalysisConfig{.top_candidates = 0}), 1u);
    EXPECT_EQ(alternatives_limit(ChordAnalysisConfig{.top_candidates = 20}), 8u);
    EXPECT_EQ(alternatives_limit(ChordAnalysisConfig{.top_candidates = 3}), 3u);
    // The 0.5 adds 0.09 to a major chord's score and nothing to a no-chord's.
    EXPECT_FLOAT_EQ(ranking_score({1.0f, 0.5f, TemplateQuality::Major, 0}), 1.09f);
    EXPECT_FLOAT_EQ(ranking_score({1.0f, 0.5f, TemplateQuality::NoChord, 0}), 1.0f);
}

}  // namespace
