#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "murrel-quindle-engine/service/harmony/grid_origin.hpp"

namespace {

using murrel_quindle_engine::service::harmony::session_grid;

bpm_core::TempoAnalysis tracked(double true_bpm, float reported_bpm, double first, double seconds) {
    bpm_core::TempoAnalysis t;
    t.bpm = reported_bpm;
    const double period = 60.0 / true_bpm;
    std::uint64_t i = 0;
    for (double time = first; time < seconds; time += period) t.beats.push_back({i++, static_cast<float>(time), 0.9f});
    return t;
}

// The bars drawn at the fitted tempo from bar 1 stay on the tracked beats to the end of a long
// song, where the reported tempo's own grid would drift off them.
TEST(SessionGrid, FittedTempoHoldsOverThreeMinutes) {
    struct Case {
        const char* what;
        double true_bpm;
        float reported;
        double first;
        float downbeat;        // the analysis' first downbeat
        double expected_origin;  // seconds
    };
    const Case cases[] = {
        {"78 reported as 78.30 (83 ms off by 21 s)", 78.0, 78.30f, 0.40, 0.40f, 0.40},
        {"a pickup beat before bar 1", 124.0, 123.6f, 0.25, 0.25f + 60.0f / 124.0f, 0.25 + 60.0 / 124.0},
        {"a downbeat between two beats takes the nearer", 96.0, 96.0f, 0.10, 0.10f + 0.6f + 0.05f, 0.10 + 0.625},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = tracked(c.true_bpm, c.reported, c.first, 180.0);
        t.downbeats = {c.downbeat};
        const auto grid = session_grid(t);
        EXPECT_NEAR(grid.bpm, c.true_bpm, 0.0005 * c.true_bpm);
        EXPECT_NEAR(static_cast<double>(grid.origin_ms), c.expected_origin * 1000.0, 1.0);
        // The last bar line of the song against the true one.
        const double bars = std::floor((180.0 - c.expected_origin) / (240.0 / c.true_bpm));
        const double drawn = grid.origin_ms / 1000.0 + bars * 240.0 / grid.bpm;
        EXPECT_NEAR(drawn, c.expected_origin + bars * 240.0 / c.true_bpm, 0.02);
    }
}

TEST(SessionGrid, StrayBeatsAndGapsDoNotTiltTheLine) {
    auto t = tracked(100.0, 100.0f, 0.5, 60.0);
    t.downbeats = {0.5f};
    // A beat the grid left out, and one that landed on an off-beat.
    t.beats.erase(t.beats.begin() + 20);
    t.beats[40].time += 0.3f * 0.6f;
    const auto grid = session_grid(t);
    EXPECT_NEAR(grid.bpm, 100.0f, 0.05f);
    EXPECT_EQ(grid.origin_ms, 500u);
}

TEST(SessionGrid, NothingToFit) {
    bpm_core::TempoAnalysis t;
    t.bpm = 120.0f;
    EXPECT_EQ(session_grid(t).origin_ms, 0u);  // no beats
    t.beats = {{0, 1.5f, 0.9f}};
    EXPECT_EQ(session_grid(t).origin_ms, 1500u);  // one beat: the reported tempo, bar 1 on it
    EXPECT_EQ(session_grid(t).bpm, 120.0f);
    t.bpm = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(session_grid(t).origin_ms, 0u);
}

}  // namespace
