#include <gtest/gtest.h>

#include "murrel-quindle/state/roll_hits.hpp"

namespace {

using namespace murrel_quindle::state;

// A roll whose note area runs from x 100 to 1100 over one second: 1 ms is 1 point.
RollLayout roll(std::uint64_t view_start = 0, std::uint64_t window = 1000) {
    RollLayout l;
    l.notes = {{100, 0}, {1100, 320}};
    l.duration_ms = 10000;
    l.view_start_ms = view_start;
    l.window_ms = window;
    l.pitch_low = 28;
    l.pitch_high = 43;  // 16 rows of 20 points
    return l;
}

BassNote note(std::string id, std::uint64_t start, std::uint64_t end, std::int32_t pitch = 33) {
    BassNote n;
    n.id = std::move(id);
    n.start_ms = start;
    n.end_ms = end;
    n.pitch = pitch;
    return n;
}

std::string picked(const std::vector<BassNote>& notes, const RollLayout& l, float x) {
    const auto hit = nearest_note_at(notes, l, x);
    return hit ? hit->note->id : "none";
}

TEST(RollHits, NearestNoteStartWithinEighteenPoints) {
    const std::vector<BassNote> notes{note("a", 100, 180), note("b", 150, 400), note("c", 150, 300),
                                      note("d", 600, 700)};
    struct Case {
        float x;
        const char* id;
    } cases[] = {
        {240, "b"},   // b and c start at 250: 10 away, a at 200 is 40 away
        {250, "b"},   // equal distances keep the earlier note
        {205, "a"},
        {226, "none"},  // a is 26 away, b 24: both out of tolerance
        {282, "none"},
        {700, "d"},
        {718, "d"},
        {719, "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(picked(notes, roll(), c.x), c.id) << c.x;
}

TEST(RollHits, InvisibleNotesAreNeverPickedAndAZeroWindowDividesByOne) {
    // Ends before the view start: its start would be 10 points from the pointer.
    const std::vector<BassNote> early{note("gone", 990, 999), note("later", 1500, 1600)};
    EXPECT_EQ(picked(early, roll(1000), 90), "none");
    // A zero-length window: one millisecond spans the whole note area.
    const std::vector<BassNote> at_start{note("s", 0, 10)};
    EXPECT_EQ(picked(at_start, roll(0, 0), 100), "s");
    EXPECT_EQ(picked(at_start, roll(0, 0), 119), "none");
}

TEST(RollHits, NextNoteWithinLeavesThePositionAfterTheNote) {
    const std::vector<BassNote> notes{note("a", 0, 50), note("b", 10, 50), note("c", 500, 600)};
    std::span<const BassNote> all(notes);
    auto at = all.begin();
    const auto first = next_note_within(at, all.end(), roll(), 105, 18);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->note->id, "a");
    EXPECT_FLOAT_EQ(first->distance, 5);
    EXPECT_EQ(at - all.begin(), 1);
    const auto second = next_note_within(at, all.end(), roll(), 105, 18);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->note->id, "b");
    EXPECT_FALSE(next_note_within(at, all.end(), roll(), 105, 18));
    EXPECT_EQ(at, all.end());
}

TEST(RollHits, MarqueeSelectsEveryNoteItMeetsEdgesIncluded) {
    // Note rectangles: "r" spans x 200..300 in the row of pitch 33 (row 10: y 200..220, 15 tall).
    const std::vector<BassNote> notes{note("r", 100, 200), note("off-screen", 5000, 5100), note("high", 100, 200, 43),
                                      note("short", 700, 701)};
    struct Case {
        Rect marquee;
        std::set<std::string, std::less<>> ids;
    } cases[] = {
        {{{300, 205}, {400, 215}}, {"r"}},               // touches the right edge only
        {{{300.5f, 205}, {400, 215}}, {}},
        {{{150, 0}, {250, 12}}, {"high"}},                // top row
        {{{0, 0}, {99999, 320}}, {"r", "off-screen", "high", "short"}},  // invisible notes too
        {{{805, 200}, {820, 220}}, {"short"}},           // drawn at least 8 points wide: 800..808
    };
    for (const Case& c : cases) {
        std::set<std::string, std::less<>> ids{};
        collect_notes_in_rect(notes, roll(), c.marquee, ids);
        EXPECT_EQ(ids, c.ids) << c.marquee.min.x << "," << c.marquee.min.y;
    }
    std::set<std::string, std::less<>> kept{"earlier"};
    collect_notes_in_rect(notes, roll(), {{300, 205}, {400, 215}}, kept);
    EXPECT_EQ(kept, (std::set<std::string, std::less<>>{"earlier", "r"}));
}

}  // namespace
