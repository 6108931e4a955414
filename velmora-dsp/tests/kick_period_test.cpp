#include <gtest/gtest.h>

#include <vector>

#include "features/beat_tracking/kick_period.hpp"

namespace {

namespace meter = velmora_dsp::features::beat_tracking::meter;

// The low band at each tracked beat: `pattern` repeated over `beats` beats.
std::vector<double> repeated(const std::vector<double>& pattern, std::size_t beats) {
    std::vector<double> out;
    for (std::size_t i = 0; i < beats; ++i) out.push_back(pattern[i % pattern.size()]);
    return out;
}

TEST(KickPeriod, OnceInFourTrackedBeatsIsTwiceTheTempo) {
    struct Case {
        const char* what;
        std::vector<double> pattern;
        bool one_in_four;
    };
    const Case cases[] = {
        // Kick, off-beat, snare, off-beat: the off-beats as loud in the low band as the beats.
        {"twice the tempo, a busy kick and the bass on the second off-beat", {10.0, 4.0, 2.0, 8.0}, true},
        {"twice the tempo, on the first off-beat", {10.0, 8.0, 2.0, 4.0}, true},
        // Off-beats plainly weaker in every band are the band rules' to drop.
        {"twice the tempo, nothing low on the off-beats", {10.0, 2.0, 3.0, 2.0}, false},
        {"read right: kick and snare take turns", {10.0, 3.0, 10.0, 3.0}, false},
        {"read right, the bass's root on beat 1 alone", {13.0, 3.0, 10.0, 3.0}, false},
        {"a kick on every beat", {10.0, 10.0, 10.0, 10.0}, false},
        {"a faint difference once in four", {10.5, 10.0, 10.0, 10.0}, false},
        {"silence", {0.0, 0.0, 0.0, 0.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(meter::kick_period(repeated(c.pattern, 64)).one_in_four, c.one_in_four);
    }
}

TEST(KickPeriod, TooFewBeatsSayNothing) {
    EXPECT_FALSE(meter::kick_period(repeated({10.0, 4.0, 2.0, 8.0}, 15)).one_in_four);
    EXPECT_TRUE(meter::kick_period(repeated({10.0, 4.0, 2.0, 8.0}, 16)).one_in_four);
    EXPECT_FALSE(meter::kick_period({}).one_in_four);
}

}  // namespace
