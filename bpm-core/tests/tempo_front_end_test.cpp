/*
 * Feeds hand-made numbers to the single steps behind a tempo analysis, so a failure points at one
 * step and not at a whole song. The candidate tests cover half and double tempo and the tempo read
 * from onsets; the grid tests cover building, rating and repairing a beat list; the last test
 * turns beats into time windows. The tests share only a tempo range and a helper that makes beat
 * lists, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bpm-core/candidates.hpp"
#include "bpm-core/grid.hpp"
#include "bpm-core/tempo.hpp"

namespace {

using namespace bpm_core;
using namespace bpm_core::velmora::candidates::algorithm;
using namespace bpm_core::velmora::grid::algorithm;

// The candidate cases are chosen around these limits: 90 doubles to exactly 180 and 140 halves to
// exactly 70. Changing either limit changes the expected results below.
constexpr BpmRange engine_range{70.0f, 180.0f};

// Times go in unsorted and unchecked, so negative, repeated, decreasing and NaN beats reach the
// code under test as written.
std::vector<BeatGridEntry> entries(std::vector<float> times) {
    std::vector<BeatGridEntry> out;
    for (std::size_t i = 0; i < times.size(); ++i) out.push_back({i, times[i], 0.8f});
    return out;
}

TEST(Candidates, MetricalAlternatives) {
    struct Case {
        float bpm;
        std::vector<const char*> reasons;
    };
    // Both limits count as inside the range. 100 offers nothing, since 50 and 200 both fall
    // outside; 150 offers only 75.
    const Case cases[] = {{100.0f, {}}, {90.0f, {"double_time"}}, {150.0f, {"half_time"}}, {140.0f, {"half_time"}}};
    for (const auto& c : cases) {
        std::vector<TempoCandidate> list;
        metrical_alternatives(c.bpm, 0.8f, engine_range, list);
        ASSERT_EQ(list.size(), c.reasons.size()) << c.bpm;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].reason, c.reasons[i]);
            EXPECT_EQ(list[i].source, "music-core-metrical-check");
            EXPECT_FLOAT_EQ(list[i].weight, 0.6f);
            EXPECT_FALSE(list[i].selected);
        }
    }
}

TEST(Candidates, HalfDoubleCorrection) {
    // Stays at 60 BPM even in rows that analyze another tempo, so an uncorrected row must return
    // the tempo passed in, not this one.
    const TempoCandidate tempogram{"velmora-dsp-tempogram", "selected", 60.0f, 0.5f, true};
    struct Case {
        float analysis_bpm;
        float onset_bpm;
        float confidence;
        bool corrected;
        float bpm;
        float expected_confidence;
    };
    // A correction takes the onset tempo itself, 121 and not 2 x 60, and the ratio need not be
    // exact: 92.4 passes as half of 180. Confidence is raised to 0.63 when lower or NaN, while 0.8
    // stays. Without a correction, both tempo and confidence come back unchanged.
    const Case cases[] = {
        {60.0f, 121.0f, 0.4f, true, 121.0f, 0.63f},
        {60.0f, 121.0f, 0.8f, true, 121.0f, 0.8f},
        {60.0f, 121.0f, NAN, true, 121.0f, 0.63f},
        {95.0f, 190.0f, 0.4f, false, 95.0f, 0.4f},  // outside the range
        {100.0f, 103.0f, 0.4f, false, 100.0f, 0.4f},
        {180.0f, 92.4f, 0.4f, true, 92.4f, 0.63f},
    };
    for (const auto& c : cases) {
        const std::vector<TempoCandidate> list{tempogram, {"music-core-onset-interval", "onset_peak_interval", c.onset_bpm, 0.7f, false}};
        const Correction r = half_double_correction(c.analysis_bpm, c.confidence, list, engine_range);
        EXPECT_EQ(r.corrected, c.corrected) << c.onset_bpm;
        EXPECT_FLOAT_EQ(r.bpm, c.bpm);
        EXPECT_FLOAT_EQ(r.confidence, c.expected_confidence);
    }
    // Recording moves the selection: the old entry stays in the list but loses its flag, so one
    // candidate remains selected.
    std::vector<TempoCandidate> list{tempogram};
    record_correction(list, 121.0f, 0.63f);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].selected);
    EXPECT_EQ(list[1], (TempoCandidate{"music-core-half-double-correction", "selected_correction", 121.0f, 0.63f, true}));
}

TEST(Candidates, OnsetInterval) {
    const std::uint32_t rate = 44100;
    std::vector<float> clicks(rate * 6, 0.0f);
    // A click every 22050 samples is one every 0.5 s, hence 120 BPM. Each decays to about 2 % of
    // its peak before it is cut off, so its end makes no second strong edge.
    for (std::size_t at = 0; at < clicks.size(); at += rate / 2) {
        for (std::size_t i = 0; i < 800 && at + i < clicks.size(); ++i) clicks[at + i] = 0.8f * std::exp(-static_cast<float>(i) / 200.0f);
    }
    auto c = onset_interval_candidate(clicks, rate);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->bpm, 120.0f, 1.5f);
    EXPECT_EQ(c->source, "music-core-onset-interval");
    EXPECT_EQ(c->reason, "onset_peak_interval");
    EXPECT_FLOAT_EQ(c->weight, 0.7f);
    EXPECT_FALSE(onset_interval_candidate(std::vector<float>(1023, 0.5f), rate));
    EXPECT_FALSE(onset_interval_candidate(clicks, 0));
    EXPECT_FALSE(onset_interval_candidate(std::vector<float>(rate, 0.0f), rate));
}

TEST(Grid, UniformAndRegularity) {
    // Two seconds at 0.5 s per beat include the beat exactly at the end. The confidence of 1.5
    // comes back limited to 1.
    const auto grid = uniform_beat_grid(44100 * 2, 44100, 120.0f, 1.5f);
    ASSERT_EQ(grid.size(), 5u);  // 0, 0.5, 1, 1.5, 2
    EXPECT_FLOAT_EQ(grid.back().time, 2.0f);
    EXPECT_EQ(grid.back().confidence, 1.0f);
    EXPECT_TRUE(uniform_beat_grid(100, 0, 120.0f, 1.0f).empty());
    EXPECT_TRUE(uniform_beat_grid(100, 44100, 0.0f, 1.0f).empty());
    // An infinite tempo would mean a beat interval of 0, and the grid would never advance.
    EXPECT_TRUE(uniform_beat_grid(100, 44100, INFINITY, 1.0f).empty());

    EXPECT_EQ(grid_regularity(entries({1.0f, 2.0f}), 0.5f), 0.5f);
    EXPECT_EQ(grid_regularity(entries({1.0f}), 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(grid_regularity(entries({0.0f, 0.5f, 1.0f, 1.5f}), 0.5f), 1.0f);
    // Beats all at one time have a mean interval of 0, which must score 0 and not divide by it.
    EXPECT_EQ(grid_regularity(entries({1.0f, 1.0f, 1.0f}), 0.5f), 0.0f);
}

TEST(Grid, Sanitizing) {
    struct Case {
        const char* name;
        std::vector<float> times;
        bool corrected;
        const char* label;
        std::optional<std::string> correction;
        bool modified;
    };
    const std::vector<float> even{0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f};
    // Dropping bad beats keeps the song's own grid if what remains is even; a single beat, or gaps
    // of 1.1 to 1.5 s against an expected 0.5 s, give a uniform grid instead. A corrected tempo
    // replaces even a perfect grid.
    const Case cases[] = {
        {"kept", even, false, "sanitized_velmora_grid", std::nullopt, false},
        {"negative and close", {-0.5f, 0.5f, 0.55f, 1.0f, 1.5f, 2.0f}, false, "sanitized_velmora_grid", "duplicate", true},
        {"decreasing", {2.0f, 1.5f, 1.0f, 0.75f}, false, "fallback_uniform_grid", "remap", true},
        // A beat counted twice is a duplicate, not a reason to throw the grid away.
        {"doubled beats", {0.5f, 1.0f, 1.0f, 1.5f, 2.0f, 2.0f, 2.5f}, false, "sanitized_velmora_grid", "duplicate", true},
        {"not a number", {0.5f, 1.0f, NAN, 1.5f, 2.0f, 2.5f}, false, "sanitized_velmora_grid", "duplicate", true},
        {"one beat", {1.0f}, false, "fallback_uniform_grid", "fallback", true},
        {"corrected", even, true, "corrected_uniform_grid", "corrected", true},
        {"irregular", {0.1f, 1.2f, 2.3f, 3.5f, 5.0f}, false, "fallback_uniform_grid", "fallback", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = sanitize_beat_grid(entries(c.times), 44100 * 4, 44100, 120.0f, 0.9f, c.corrected);
        EXPECT_EQ(r.grid_label, c.label);
        EXPECT_EQ(r.grid_correction, c.correction);
        EXPECT_EQ(r.grid_modified, c.modified);
        EXPECT_TRUE(r.strictly_increasing);
        EXPECT_FLOAT_EQ(r.beat_interval, 0.5f);
        // The helper numbers beats by input position, so dropping some would leave gaps unless the
        // result is renumbered.
        for (std::size_t i = 0; i < r.beats.size(); ++i) EXPECT_EQ(r.beats[i].index, i);
        if (!r.beats.empty()) {
            EXPECT_EQ(r.first_beat, r.beats.front().time);
        }
    }
    // The close pair loses its second beat and the negative beat goes.
    const auto dup = sanitize_beat_grid(entries({-0.5f, 0.5f, 0.55f, 1.0f, 1.5f, 2.0f}), 44100 * 4, 44100, 120.0f, 0.9f, false);
    ASSERT_EQ(dup.beats.size(), 4u);
    EXPECT_EQ(dup.beats[1].time, 1.0f);
    // Decreasing beats: a uniform grid on the phase of the earliest beat (0.75 s).
    const auto remap = sanitize_beat_grid(entries({2.0f, 1.5f, 1.0f, 0.75f}), 44100 * 4, 44100, 120.0f, 0.9f, false);
    // Stepping back from 0.75 s by 0.5 s gives 0.25 s, the earliest beat time that is not
    // negative.
    EXPECT_FLOAT_EQ(remap.first_beat, 0.25f);
    EXPECT_FLOAT_EQ(remap.beats[1].time, 0.75f);
    // A corrected grid starts at 0.
    EXPECT_EQ(sanitize_beat_grid(entries(even), 44100 * 4, 44100, 120.0f, 0.9f, true).first_beat, 0.0f);
    // Tempo 0: the regenerated grid is empty.
    const auto zero = sanitize_beat_grid({}, 44100 * 4, 44100, 0.0f, 0.0f, false);
    EXPECT_TRUE(zero.beats.empty());
    EXPECT_EQ(zero.grid_correction, "fallback");
    // Reported as 0, where 60 / 0 would give infinity.
    EXPECT_EQ(zero.beat_interval, 0.0f);
}

TEST(BeatIntervals, Cases) {
    TempoAnalysis tempo;
    tempo.beats = entries({1.0f, 2.0f, 3.0f});
    using Pairs = std::vector<std::pair<float, float>>;
    // The 0.04 s after the last beat is too short for a window of its own; the 0.1 s in the next
    // case is not. A NaN duration adds no closing window but keeps the pairs between beats.
    EXPECT_EQ(beat_intervals(tempo, 3.04f, 0.25f), (Pairs{{1.0f, 2.0f}, {2.0f, 3.0f}}));
    EXPECT_EQ(beat_intervals(tempo, 3.1f, 0.25f), (Pairs{{1.0f, 2.0f}, {2.0f, 3.0f}, {3.0f, 3.1f}}));
    EXPECT_EQ(beat_intervals(tempo, NAN, 0.25f), (Pairs{{1.0f, 2.0f}, {2.0f, 3.0f}}));

    tempo.beats = entries({4.0f});
    // One beat makes no pair, so fixed windows cover the duration from 0. Twenty in 10 s are 0.5 s
    // each, although 0.25 s was asked for.
    const Pairs windows = beat_intervals(tempo, 10.0f, 0.25f);
    ASSERT_EQ(windows.size(), 20u);
    EXPECT_EQ(windows[19], (std::pair<float, float>{9.5f, 10.0f}));
    EXPECT_EQ(beat_intervals(std::nullopt, 1.2f, 1.0f), (Pairs{{0.0f, 1.0f}, {1.0f, 1.2f}}));
    // Three windows fit 0.5 s steps over 1.2 s: 0.5, 0.5 and a last one cut to 0.2.
    EXPECT_EQ(beat_intervals(std::nullopt, 1.2f, NAN).size(), 3u);
    EXPECT_EQ(beat_intervals(std::nullopt, 2.0f, INFINITY), (Pairs{{0.0f, 2.0f}}));
    EXPECT_TRUE(beat_intervals(std::nullopt, 0.0f, 0.5f).empty());
    // An endless duration would need endless windows, so it gives none.
    EXPECT_TRUE(beat_intervals(std::nullopt, INFINITY, 0.5f).empty());
}

}  // namespace
