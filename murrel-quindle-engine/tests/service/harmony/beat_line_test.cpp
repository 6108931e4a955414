#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "murrel-quindle-engine/service/harmony/beat_line.hpp"

namespace {

using murrel_quindle_engine::service::harmony::fit_beat_line;

std::vector<double> beats(double bpm, double first, double seconds) {
    std::vector<double> out;
    for (double t = first; t < seconds; t += 60.0 / bpm) out.push_back(t);
    return out;
}

// The line the most beats lie on, whatever the few others do.
TEST(BeatLine, HoldsTheBeatsOfMostOfTheSong) {
    struct Case {
        const char* what;
        std::vector<double> times;
    };
    auto with_extra = beats(100.0, 0.5, 60.0);
    with_extra.insert(with_extra.begin() + 41, with_extra[40] + 0.45 * 0.6);  // a beat on an off-beat
    auto with_gaps = beats(100.0, 0.5, 60.0);
    with_gaps.erase(with_gaps.begin() + 30, with_gaps.begin() + 33);  // a break the tracker left out
    auto slid_head = beats(100.0, 0.5, 60.0);
    for (std::size_t i = 0; i < 14; ++i) slid_head[i] += 0.6 * (0.3 - 0.02 * static_cast<double>(i));  // sliding onto the beat
    auto jittered = beats(100.0, 0.5, 180.0);
    for (std::size_t i = 0; i < jittered.size(); ++i) jittered[i] += (i % 3 == 0 ? 0.008 : i % 3 == 1 ? -0.006 : -0.002);
    const Case cases[] = {
        {"a stray beat half-way", with_extra},
        {"three beats left out", with_gaps},
        {"the first fourteen beats sliding onto the beat", slid_head},
        {"three minutes of jitter", jittered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto line = fit_beat_line(c.times, 60.0 / 101.5);  // the reported tempo 1.5 % off
        ASSERT_TRUE(line);
        EXPECT_NEAR(line->period, 0.6, 0.6 * 0.0002);
        EXPECT_NEAR(line->at(line->number_of(0.5)), 0.5, 0.004);
        // The last bar lines of the song stay on its beats.
        const double last = 0.5 + 0.6 * std::round((c.times.back() - 0.5) / 0.6);
        EXPECT_NEAR(line->at(line->number_of(last)), last, 0.004);
    }
}

TEST(BeatLine, NothingToFit) {
    EXPECT_FALSE(fit_beat_line(std::vector<double>{}, 0.5));
    EXPECT_FALSE(fit_beat_line(std::vector<double>{1.0}, 0.5));
    EXPECT_FALSE(fit_beat_line(beats(120.0, 0.0, 10.0), 0.0));
    // Beats a third faster than the tempo asked about lie on no line near it.
    EXPECT_FALSE(fit_beat_line(beats(160.0, 0.0, 10.0), 0.5));
}

}  // namespace
