#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "features/beat_tracking/slide.hpp"

namespace {

using velmora_dsp::features::beat_tracking::follow::slid_off_grid;

// The walk's offset from the lock's grid, beat by beat, as shares of a 0.8 s period.
std::vector<double> offsets(std::initializer_list<std::pair<int, double>> runs, double per_beat = 0.0) {
    std::vector<double> out;
    double drift = 0.0;
    for (const auto& [beats, share] : runs) {
        for (int i = 0; i < beats; ++i, drift += per_beat) out.push_back(0.8 * (share + drift));
    }
    return out;
}

// What the grid's beats strike: `off` where the walk is a fifth of a beat or more away, 1 elsewhere.
std::vector<double> strikes(const std::vector<double>& offsets, double off) {
    std::vector<double> out;
    for (double d : offsets) {
        const double share = d / 0.8 - std::floor(d / 0.8 + 0.5);
        out.push_back(std::fabs(share) >= 0.2 ? off : 1.0);
    }
    return out;
}

TEST(SlidOffGrid, RunsParallelOffTheGridWhileItStillStrikesAreSlides) {
    struct Case {
        const char* what;
        std::vector<double> offsets;
        double strikes_off;  // what the grid's beats strike where the walk is off them
        bool slid;
    };
    std::vector<double> sliding = offsets({{8, 0.0}});
    for (int i = 1; i <= 10; ++i) sliding.push_back(0.8 * -0.033 * i);  // onto a shuffle's "and"
    for (double d : offsets({{24, -0.33}})) sliding.push_back(d);
    std::vector<double> straight_and = offsets({{8, 0.0}});
    for (int i = 0; i < 12; ++i) straight_and.push_back(0.8 * (i % 2 ? 0.49 : -0.49));
    // A song drifting 2 % over 320 beats: a parabola off the best single grid, flat at its turn.
    std::vector<double> drifting;
    for (int i = 0; i < 320; ++i) drifting.push_back(0.8 * 0.6 * (1.0 - (i - 160.0) * (i - 160.0) / (160.0 * 160.0)) - 0.8 * 0.2);
    const Case cases[] = {
        {"on the grid throughout", offsets({{40, 0.0}}), 1.0, false},
        {"slid from the beat to the swung \"and\", the kick on the beat left behind", sliding, 0.9, true},
        {"on the straight \"and\", either side of half-way", straight_and, 1.0, true},
        {"the same, the grid's beats striking nothing there", sliding, 0.0, false},
        {"a whole beat off: on the grid's beats", offsets({{20, 0.0}, {20, 1.0}}), 1.0, false},
        {"off for fewer than eight beats", offsets({{16, 0.0}, {7, 0.3}, {16, 0.0}}), 1.0, false},
        {"off and on again at another tempo: never parallel", offsets({{10, 0.0}, {40, -0.4}}, 0.02), 1.0, false},
        {"a song that drifts, the grid's beats then between the strikes", drifting, 0.1, false},
        {"too few beats", offsets({{6, 0.3}}), 1.0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(slid_off_grid(c.offsets, strikes(c.offsets, c.strikes_off), 0.8), c.slid) << c.what;
    EXPECT_FALSE(slid_off_grid(sliding, strikes(sliding, 1.0), 0.0));
    EXPECT_FALSE(slid_off_grid(sliding, {}, 0.8));
}

}  // namespace
