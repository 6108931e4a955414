#include <gtest/gtest.h>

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

TEST(SlidOffGrid, RunsParallelOffTheGridAreSlides) {
    struct Case {
        const char* what;
        std::vector<double> offsets;
        bool slid;
    };
    std::vector<double> sliding = offsets({{8, 0.0}});
    for (int i = 1; i <= 10; ++i) sliding.push_back(0.8 * -0.033 * i);  // onto a shuffle's "and"
    for (double d : offsets({{24, -0.33}})) sliding.push_back(d);
    std::vector<double> straight_and;
    for (int i = 0; i < 12; ++i) straight_and.push_back(0.8 * (i % 2 ? 0.49 : -0.49));
    const Case cases[] = {
        {"on the grid throughout", offsets({{40, 0.0}}), false},
        {"slid from the beat to the swung \"and\" and stayed", sliding, true},
        {"on the straight \"and\", either side of half-way", straight_and, true},
        {"a whole beat off: on the grid's beats", offsets({{20, 0.0}, {20, 1.0}}), false},
        {"off for fewer than eight beats", offsets({{16, 0.0}, {7, 0.3}, {16, 0.0}}), false},
        {"a song drifting off and on again: never parallel", offsets({{40, -0.4}}, 0.02), false},
        {"too few beats", offsets({{6, 0.3}}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(slid_off_grid(c.offsets, 0.8), c.slid) << c.what;
    EXPECT_FALSE(slid_off_grid(sliding, 0.0));
}

}  // namespace
