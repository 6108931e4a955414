/*
 * Measures how strongly a series of beat strikes repeats every four beats and every two beats,
 * both relative to the mean strike. The tests repeat a short pattern and compare with values
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "features/beat_tracking/four_beat_parts.hpp"

namespace {

namespace meter = velmora_dsp::features::beat_tracking::meter;

// A band's strike at each tracked beat: `pattern` repeated over `beats` beats.
std::vector<double> repeated(const std::vector<double>& pattern, std::size_t beats) {
    std::vector<double> out;
    // The pattern must not be empty, since its size is the divisor; the last round may be cut
    // short.
    for (std::size_t i = 0; i < beats; ++i) out.push_back(pattern[i % pattern.size()]);
    return out;
}

TEST(FourBeatParts, SplitsTheFourBeatPatternAgainstTheMean) {
    struct Case {
        const char* what;
        std::vector<double> pattern;
        double every_four, every_two;
    };
    // For 10, 4, 2, 8 the mean is 6. Beats two apart differ by 8 and -4, giving hypot(8, 4) / 6,
    // while the alternating sum 10 - 4 + 2 - 8 is 0.
    const Case cases[] = {
        // Kick, off-beat, snare, off-beat: the kick once in four tracked beats.
        {"twice the tempo, the off-beats as loud in the low band as the beats", {10.0, 4.0, 2.0, 8.0}, std::hypot(8.0, 4.0) / 6.0, 0.0},
        {"read right: kick and snare take turns", {10.0, 3.0, 10.0, 3.0}, 0.0, 14.0 / 6.5},
        {"read right, the bass's root on beat 1 alone", {13.0, 3.0, 10.0, 3.0}, 3.0 / 7.25, 17.0 / 7.25},
        {"every beat alike", {10.0, 10.0, 10.0, 10.0}, 0.0, 0.0},
        {"silence", {0.0, 0.0, 0.0, 0.0}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parts = meter::four_beat_parts(repeated(c.pattern, 64));
        EXPECT_NEAR(parts.every_four, c.every_four, 1e-9);
        EXPECT_NEAR(parts.every_two, c.every_two, 1e-9);
    }
}

TEST(FourBeatParts, TooFewBeatsSayNothing) {
    // Sixteen beats, four full rounds, are the minimum; one fewer reports zero.
    EXPECT_EQ(meter::four_beat_parts(repeated({10.0, 4.0, 2.0, 8.0}, 15)).every_four, 0.0);
    EXPECT_GT(meter::four_beat_parts(repeated({10.0, 4.0, 2.0, 8.0}, 16)).every_four, 1.0);
    EXPECT_EQ(meter::four_beat_parts({}).every_two, 0.0);
}

}  // namespace
