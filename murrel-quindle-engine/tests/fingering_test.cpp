#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "murrel-quindle-engine/domain/tuning/fingering.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"

namespace {

using namespace murrel_quindle_engine::domain::tuning;
using murrel_quindle_engine::domain::note::open_string_pitches;
using Positions = std::vector<FretPosition>;

TEST(BestStringFret, LowestFretOrNearestPlace) {
    struct Case {
        BassTuning tuning;
        std::int32_t pitch;
        FretPosition position;
    };
    const Case cases[] = {
        {BassTuning::Standard, 43, {0, 0}},   {BassTuning::Standard, 40, {1, 2}},
        {BassTuning::Standard, 28, {3, 0}},   {BassTuning::Standard, 20, {3, 0}},
        {BassTuning::Standard, 80, {0, 24}},  {BassTuning::Standard, 67, {0, 24}},
        {BassTuning::Standard, 38, {1, 0}},   {BassTuning::DropD, 26, {3, 0}},
        {BassTuning::DropD, 27, {3, 1}},      {BassTuning::DropD, 20, {3, 0}},
        {BassTuning::FiveString, 23, {4, 0}}, {BassTuning::FiveString, 28, {3, 0}},
        {BassTuning::FiveString, 10, {4, 0}}, {BassTuning::FiveString, 90, {0, 24}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(best_string_fret(c.pitch, open_string_pitches(c.tuning)), c.position)
            << static_cast<int>(c.tuning) << " " << c.pitch;
    }
    EXPECT_EQ(best_string_fret(40, {}), (FretPosition{0, 0}));
}

TEST(PlayablePositions, HighestStringFirst) {
    EXPECT_EQ(playable_positions(BassTuning::Standard, 45), (Positions{{0, 2}, {1, 7}, {2, 12}, {3, 17}}));
    EXPECT_EQ(playable_positions(BassTuning::Standard, 70), Positions{});
    EXPECT_EQ(playable_positions(BassTuning::Standard, 28), (Positions{{3, 0}}));
    EXPECT_EQ(playable_positions(BassTuning::FiveString, 28), (Positions{{3, 0}, {4, 5}}));
}

TEST(ChooseStringFret, PrefersTheGivenString) {
    EXPECT_EQ(choose_string_fret(BassTuning::Standard, 45, 3), (FretPosition{3, 17}));
    EXPECT_EQ(choose_string_fret(BassTuning::Standard, 45, 7), (FretPosition{3, 17}));
    EXPECT_EQ(choose_string_fret(BassTuning::Standard, 30, 0), (FretPosition{3, 2}));
    EXPECT_EQ(choose_string_fret(BassTuning::Standard, 45, std::nullopt), (FretPosition{0, 2}));
    EXPECT_EQ(choose_string_fret(BassTuning::FiveString, 28, 4), (FretPosition{4, 5}));
}

TEST(FingeringCost, FretHandAndBusyString) {
    struct Case {
        std::size_t string;
        std::uint8_t fret;
        std::optional<PreviousPosition> previous;
        std::vector<StringSpan> spans;
        std::uint64_t start, end;
        float cost;
    };
    const PreviousPosition recent{1, 5, 900};   // ended 100 ms before the note at 1000
    const PreviousPosition earlier{1, 5, 800};  // ended 200 ms before
    const Case cases[] = {
        {0, 0, std::nullopt, {}, 1000, 1200, 0.45f},
        {0, 5, std::nullopt, {}, 1000, 1200, -0.35f},
        {0, 10, std::nullopt, {}, 1000, 1200, 0.0f},
        {0, 15, std::nullopt, {}, 1000, 1200, 1.65f},
        {1, 7, recent, {}, 1000, 1200, -0.35f + 1.7f},
        {2, 12, recent, {}, 1000, 1200, 0.0f + 5.95f + 0.25f},
        {1, 7, earlier, {}, 1000, 1200, -0.35f + 0.7f},
        // An open string does not move the hand: only the string change counts.
        {2, 0, recent, {}, 1000, 1200, 0.45f + 0.25f},
        {1, 0, earlier, {}, 1000, 1200, 0.45f},
        {2, 12, earlier, {}, 1000, 1200, 0.0f + 2.45f + 0.25f},
        // Overlap with the previous note: the gap counts 0.
        {1, 7, PreviousPosition{1, 5, 1100}, {}, 1000, 1200, -0.35f + 1.7f},
        // A span that ends as the note starts is free; one that ends 1 ms later is busy, once.
        {2, 12, std::nullopt, {{2, 500, 1000}}, 1000, 1200, 0.0f},
        {2, 12, std::nullopt, {{2, 500, 1001}}, 1000, 1200, 50.0f},
        {2, 12, std::nullopt, {{2, 500, 1001}, {2, 900, 1300}}, 1000, 1200, 50.0f},
        {2, 12, std::nullopt, {{1, 500, 1500}, {2, 1200, 1300}}, 1000, 1200, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(fingering_cost(c.string, c.fret, c.previous, c.spans, c.start, c.end), c.cost, 1e-5f)
            << c.string << "/" << int{c.fret};
    }
}

TEST(ChooseErgonomicPosition, CheapestCandidateLowerFretOnTies) {
    const auto open = open_string_pitches(BassTuning::Standard);
    const TimedNote a{1.0, 0.2, 45, 100};
    // Fret 2 on G (-0.35) and fret 7 on D (-0.35) cost the same: the lower fret wins.
    EXPECT_EQ(choose_ergonomic_position(a, open, std::nullopt, {}), (FretPosition{0, 2}));
    // G is still ringing: the D string at fret 7 is next.
    const StringSpan ringing[] = {{0, 800, 1100}};
    EXPECT_EQ(choose_ergonomic_position(a, open, std::nullopt, ringing), (FretPosition{1, 7}));
    // The hand sits at fret 12 on the A string just before: staying there is cheapest.
    EXPECT_EQ(choose_ergonomic_position(a, open, PreviousPosition{2, 12, 990}, {}), (FretPosition{2, 12}));
    // Every string busy: the plain cost decides again.
    const StringSpan all_busy[] = {{0, 0, 5000}, {1, 0, 5000}, {2, 0, 5000}, {3, 0, 5000}};
    EXPECT_EQ(choose_ergonomic_position(a, open, std::nullopt, all_busy), (FretPosition{0, 2}));
    // Out of range: the nearest place.
    EXPECT_EQ(choose_ergonomic_position(TimedNote{0.0, 0.1, 90, 100}, open, std::nullopt, {}), (FretPosition{0, 24}));
    // Not-a-number and negative times count as 0.
    EXPECT_EQ(choose_ergonomic_position(TimedNote{std::nan(""), -1.0, 45, 100}, open, std::nullopt, ringing),
              (FretPosition{0, 2}));
}

TEST(HandReach, FollowsTheFrettedNotesUpToOneHand) {
    struct Case {
        std::optional<HandReach> before;
        std::uint8_t fret;
        HandReach after;
    };
    const Case cases[] = {
        {std::nullopt, 5, {5, 5}},
        {HandReach{2, 2}, 4, {2, 4}},
        {HandReach{2, 4}, 1, {1, 4}},
        {HandReach{2, 4}, 3, {2, 4}},
        // Past one hand (four frets) the far side is let go.
        {HandReach{1, 4}, 6, {3, 6}},
        {HandReach{5, 7}, 2, {2, 5}},
        {HandReach{3, 3}, 12, {9, 12}},
        // An open string puts the hand back in open position.
        {HandReach{2, 4}, 0, {0, 0}},
        {HandReach{0, 0}, 3, {3, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reach_after(c.before, c.fret), c.after)
            << (c.before ? c.before->lowest : -1) << "-" << (c.before ? c.before->highest : -1) << " then " << int{c.fret};
    }
}

TEST(ChooseErgonomicPosition, CountsTheMoveFromTheHandsReach) {
    const auto open = open_string_pitches(BassTuning::Standard);
    // D#2 after B1 (A string 2), F#2 (D string 4) and B2 (G string 4), 40 ms after the last.
    const TimedNote d_sharp{1.0, 0.2, 39, 100};
    const PreviousPosition b2{0, 4, 960};
    // From the last fret alone, A-string fret 6 (two frets and two strings away: 1.85) beats D-string
    // fret 1 (3 frets: 2.45).
    EXPECT_EQ(choose_ergonomic_position(d_sharp, open, b2, {}), (FretPosition{2, 6}));
    // The hand covers frets 2-4: fret 1 is one fret away (0.75), fret 6 two (1.85).
    EXPECT_EQ(choose_ergonomic_position(d_sharp, open, b2, {}, HandReach{2, 4}), (FretPosition{1, 1}));
    // Then B1 on the A string at fret 2, inside the reach, not E-string fret 7.
    const TimedNote b1{1.3, 0.2, 35, 100};
    EXPECT_EQ(choose_ergonomic_position(b1, open, PreviousPosition{1, 1, 1200}, {}, HandReach{1, 4}),
              (FretPosition{2, 2}));
    // A reach of one fret counts as the previous note's fret.
    const TimedNote a2{1.0, 0.2, 45, 100};
    EXPECT_EQ(choose_ergonomic_position(a2, open, PreviousPosition{2, 12, 990}, {}, HandReach{12, 12}),
              (FretPosition{2, 12}));
}

// The pass keeps per-string spans; it must choose exactly as the plain cost over all spans.
TEST(PlacementPass, MatchesTheCostOverEverySpan) {
    std::mt19937 random(7);
    for (auto tuning : {BassTuning::Standard, BassTuning::FiveString}) {
        const auto open = open_string_pitches(tuning);
        PlacementPass pass(open);
        std::vector<StringSpan> spans;
        std::optional<PreviousPosition> previous;
        std::optional<HandReach> hand;
        for (int i = 0; i < 400; ++i) {
            const double start = std::uniform_real_distribution<double>(0.0, 60.0)(random);
            const double duration = std::uniform_real_distribution<double>(0.0, 2.0)(random);
            const auto pitch = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(20, 70)(random));
            const TimedNote n{start, duration, pitch, 90};
            const auto span_start = static_cast<std::uint64_t>(start * 1000.0);
            const std::uint64_t span_end = span_start + 25 + static_cast<std::uint64_t>(duration * 1000.0);
            const FretPosition expected = choose_ergonomic_position(n, open, previous, spans, hand);
            ASSERT_EQ(pass.place(n, span_start, span_end), expected) << i;
            spans.push_back({expected.string, span_start, span_end});
            previous = PreviousPosition{expected.string, expected.fret, span_end};
            hand = reach_after(hand, expected.fret);
        }
    }
}

// The demo's own line, placed note by note as a transcription places it, lands where its tab
// plays it: open position, nothing above fret 7 (the hand once climbed to fret 12 here).
TEST(PlacementPass, PlaysTheDemoLineWhereItsTabDoes) {
    const auto demo = murrel_quindle_engine::infra::decode::build_demo_groove();
    const auto open = open_string_pitches(BassTuning::Standard);
    PlacementPass pass(open);
    std::size_t same = 0;
    for (const auto& n : demo.notes) {
        const TimedNote timed{n.start_ms / 1000.0, (n.end_ms - n.start_ms) / 1000.0, static_cast<std::uint8_t>(n.pitch), 100};
        const FretPosition at = pass.place(timed, n.start_ms, n.end_ms);
        same += at.string == n.string && at.fret == n.fret;
        EXPECT_LE(at.fret, 7) << "pitch " << n.pitch << " at " << n.start_ms << " ms";
    }
    // Off the tab: the open G twice, where the tab plays D-string fret 5 to pull off from.
    EXPECT_GE(same + 2, demo.notes.size()) << same << " of " << demo.notes.size();
}

}  // namespace
