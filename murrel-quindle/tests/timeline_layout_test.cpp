#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "murrel-quindle/views/dock/roll_layout.hpp"
#include "murrel-quindle/views/timeline/beat_grid.hpp"
#include "murrel-quindle/views/timeline/colors.hpp"
#include "murrel-quindle/views/canvas_focus.hpp"
#include "murrel-quindle/views/timeline/layout.hpp"
#include "murrel-quindle/views/timeline/notes.hpp"
#include "view_fixtures.hpp"

namespace murrel_quindle::views {
namespace {

using namespace testing;
using murrel_quindle_engine::domain::note::BassTuning;
using murrel_quindle_engine::domain::session::LoopRegion;

TEST(TimelineViewport, ZoomAndScrollGiveTheVisibleSpan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::uint64_t song;
        float zoom;
        std::uint64_t scroll;
        TimelineViewport want;
    };
    const Case cases[] = {
        {10000, 1, 0, {10000, 10000, 0}},
        {10000, 48, 0, {10000, 400, 0}},          // not 208: the window is at least 400 ms
        {10000, 2, 1000, {10000, 5000, 1000}},
        {10000, 2, 9800, {10000, 5000, 5000}},    // a start too late shows as duration - window
        {10000, 0, 500, {10000, 10000, 0}},       // zoom below 1 reads as 1
        {10000, nan, 0, {10000, 10000, 0}},
        {10000, 1e9f, 0, {10000, 400, 0}},
        {600000, 48, 300000, {600000, 12500, 300000}},
        {300, 1, 0, {1000, 1000, 0}},             // a short song still spans a second
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeline_viewport(song(c.song, c.zoom, c.scroll)), c.want) << c.song << " at zoom " << c.zoom;
    }
    // No audio, no notes: eight bars at the tempo, at least 16 s.
    Session empty;
    EXPECT_EQ(timeline_viewport(empty).duration_ms, 16000u);
    empty.tempo_bpm = 60;
    EXPECT_EQ(timeline_viewport(empty).duration_ms, 32000u);
}

TEST(TimelineViewport, FollowPlayheadKeepsThePlayheadInView) {
    const TimelineViewport vp{10000, 4000, 2000};  // shows 2000..6000; the last eighth starts at 5500
    struct Case {
        std::uint64_t playhead;
        std::optional<std::uint64_t> start;
    };
    const Case cases[] = {{2000, std::nullopt}, {5500, std::nullopt}, {5501, 4501}, {1999, 999},
                          {300, 0}, {9900, 6000}};
    for (const Case& c : cases) EXPECT_EQ(follow_playhead_view_start(vp, c.playhead), c.start) << c.playhead;
}

TEST(TimelineViewport, TimeAndXMapBothWaysAtSeveralSizes) {
    struct Case {
        float width;  // canvas width; lanes start 54 in
        float zoom;
        std::uint64_t scroll;
        std::uint64_t t;
        float x;
    };
    const Case cases[] = {
        {1054, 2, 1000, 1000, 54},      {1054, 2, 1000, 3500, 554},  {1054, 2, 1000, 6000, 1054},
        {374, 1, 0, 5000, 214},         {374, 48, 2000, 2200, 214},  {2054, 4, 7500, 8750, 1054},
    };
    for (const Case& c : cases) {
        const TimelineLayout l = timeline_layout({{0, 0}, {c.width, 300}}, song(10000, c.zoom, c.scroll));
        EXPECT_FLOAT_EQ(timeline_time_to_x(l, c.t), c.x) << c.width << " " << c.t;
        EXPECT_EQ(timeline_x_to_ms(l, c.x), c.t) << c.width << " " << c.x;
    }
    const TimelineLayout l = timeline_layout({{0, 0}, {1054, 300}}, song(10000, 2, 1000));
    EXPECT_FLOAT_EQ(timeline_time_to_x(l, 0), -146);  // before the view start: left of the lanes
    EXPECT_EQ(timeline_x_to_ms(l, -500), 1000u);        // clamped into the window
    EXPECT_EQ(timeline_x_to_ms(l, 5000), 6000u);
    EXPECT_EQ(timeline_x_to_ms(l, std::numeric_limits<float>::quiet_NaN()), 1000u);
}

TEST(TimelineLayout, LaneHeightsFollowTheCanvasHeight) {
    struct Case {
        float h;
        LaneHeights lanes;
        float notes_top, notes_bottom, row_h;
    };
    const Case cases[] = {
        {108, {16, 24, 18, 12}, 58, 96, 11},          // rows never shorter than 11
        {194, {16, 24, 18, 12}, 58, 182, 31},
        {195, {24, 40, 26, 15}, 90, 180, 22.5},
        {239, {24, 40, 26, 15}, 90, 224, 33.5},
        {240, {24, 64, 26, 15}, 114, 225, 27.75},
        {60, {16, 24, 18, 12}, 58, 62, 11},           // the note area keeps 4 points
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeline_lane_heights(c.h), c.lanes) << c.h;
        const TimelineLayout l = timeline_layout({{0, 0}, {800, c.h}}, song(10000));
        EXPECT_FLOAT_EQ(l.notes.min.y, c.notes_top) << c.h;
        EXPECT_FLOAT_EQ(l.notes.max.y, c.notes_bottom) << c.h;
        EXPECT_FLOAT_EQ(l.nav.min.y, c.notes_bottom) << c.h;
        EXPECT_FLOAT_EQ(l.row_height(), c.row_h) << c.h;
        EXPECT_FLOAT_EQ(l.wave.height(), c.lanes.wave);
        EXPECT_FLOAT_EQ(l.gutter.width(), 54);
        // The bar numbers (10 px digits) fit between the focus ring and the wave lane.
        EXPECT_GE(l.bar_text_center() - 5, l.rect.min.y + canvas_focus_reach) << c.h;
        EXPECT_LE(l.bar_text_center() + 5, l.bar.max.y) << c.h;
        // So do the loop's A and B letters and its clear button, at their full size where the
        // lane has room for it.
        for (const float half : {7.0f, 6.5f}) {
            const Rect badge = loop_badge_rect(l, 300, half);
            EXPECT_GE(badge.min.y, l.rect.min.y + canvas_focus_reach) << c.h << " " << half;
            EXPECT_LE(badge.max.y, l.bar.max.y) << c.h << " " << half;
            EXPECT_FLOAT_EQ(badge.center().x, 300) << c.h;
            EXPECT_GE(badge.height(), 11) << c.h << " " << half;  // a 9-point letter still fits
            if (c.lanes.bar >= 24) {
                EXPECT_FLOAT_EQ(badge.height(), 2 * half) << c.h;
            }
        }
    }
    Session five = song(10000);
    five.tuning = BassTuning::FiveString;
    EXPECT_EQ(timeline_layout({{0, 0}, {800, 240}}, five).string_count, 5u);
    EXPECT_EQ(timeline_layout({{0, 0}, {800, 240}}, song(10000)).string_count, 4u);
}

TEST(TimelineLayout, NoteRectanglesRowsAndTheNavMarker) {
    const TimelineLayout l = timeline_layout({{0, 0}, {1054, 240}}, song(10000));  // 10 ms per point
    struct Case {
        BassNote n;
        Rect want;
    };
    const Case cases[] = {
        {note("a", 1000, 2000, 40, 0), {{154, 114 + 13.875f - 11}, {254, 114 + 13.875f + 11}}},
        {note("zero", 1000, 1000, 40, 1), {{154, 114 + 41.625f - 11}, {176, 114 + 41.625f + 11}}},  // 22 wide
        {note("beyond", 0, 100, 40, 9), {{54, 114 + 97.125f - 11}, {76, 114 + 97.125f + 11}}},       // last row
    };
    for (const Case& c : cases) EXPECT_EQ(timeline_note_rect(l, c.n), c.want) << c.n.id;
    // Row at a height.
    EXPECT_EQ(timeline_row_at(l, 0), 0u);
    EXPECT_EQ(timeline_row_at(l, 114 + 27.75f * 2.5f), 2u);
    EXPECT_EQ(timeline_row_at(l, 1e9f), 3u);
    // Zoom 1: the marker spans the inner NAV width and any x maps to the start.
    const Rect m = nav_window_rect(l);
    EXPECT_FLOAT_EQ(m.min.x, 57);
    EXPECT_FLOAT_EQ(m.max.x, 1051);
    EXPECT_EQ(nav_x_to_start(l, 700), 0u);
    // Zoom 4 at the end of the song: the marker sits at the right.
    const TimelineLayout z = timeline_layout({{0, 0}, {1054, 240}}, song(10000, 4, 7500));
    EXPECT_FLOAT_EQ(nav_window_rect(z).max.x, 1051);
    EXPECT_FLOAT_EQ(nav_window_rect(z).width(), 248.5f);
    EXPECT_EQ(nav_x_to_start(z, 57), 0u);
    EXPECT_EQ(nav_x_to_start(z, 57 + 745.5f / 2), 3750u);
}

// 10 ms per point: a chip that runs into the next one on its string ends a point before it,
// but never narrower than its fret badge and 4 points; other strings do not count.
TEST(TimelineLayout, ChipsAreShortenedToTheGapDownToTheirFretNumber) {
    const TimelineLayout l = timeline_layout({{0, 0}, {1054, 240}}, song(10000));
    struct Case {
        const char* what;
        std::vector<BassNote> notes;
        std::vector<float> right;  // each chip's right edge
    };
    auto fretted = [](BassNote n, std::uint8_t fret) {
        n.fret = fret;
        return n;
    };
    const Case cases[] = {
        {"apart", {note("a", 1000, 1500, 40), note("b", 2000, 2500, 40)}, {204, 304}},
        {"touching ends stay", {note("a", 1000, 2000, 40), note("b", 2000, 2500, 40)}, {253, 304}},
        {"overlap cut to the gap", {note("a", 1000, 3000, 40), note("b", 2000, 2500, 40)}, {253, 304}},
        {"close: the badge stays", {note("a", 1000, 1500, 40), note("b", 1100, 1500, 40)}, {176, 204}},
        {"two-digit fret keeps 26", {fretted(note("a", 1000, 1500, 40), 12), note("b", 1100, 1500, 40)}, {180, 204}},
        {"another string", {note("a", 1000, 3000, 40, 0), note("b", 2000, 2500, 45, 1)}, {354, 304}},
        {"out of order in the list", {note("b", 2000, 2500, 40), note("a", 1000, 3000, 40)}, {304, 253}},
    };
    for (const Case& c : cases) {
        const auto chips = timeline_chip_rects(l, c.notes);
        ASSERT_EQ(chips.size(), c.notes.size()) << c.what;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            EXPECT_FLOAT_EQ(chips[i].max.x, c.right[i]) << c.what << " chip " << i;
            EXPECT_EQ(chips[i].min, timeline_note_rect(l, c.notes[i]).min) << c.what << " chip " << i;
        }
    }
}

TEST(TimelineHitAreas, NotesHandlesAndLoop) {
    Session s = song(10000);
    s.notes = {note("a", 1000, 2000, 40, 0), note("b", 1500, 1600, 38, 0), note("c", 3000, 3050, 33, 2)};
    s.loop_region = LoopRegion{4000, 6000, true};
    const TimelineLayout l = timeline_layout({{0, 0}, {1054, 240}}, s);
    const float row0 = l.row_center(0), row2 = l.row_center(2);
    struct Case {
        float x, y;
        const char* id;
        NoteHitPart part;
    };
    const Case cases[] = {
        {160, row0, "a", NoteHitPart::Body},
        {250, row0, "a", NoteHitPart::Handle},   // last 8 points of a wide note
        {220, row0, "b", NoteHitPart::Body},     // b lies on top of a; 22 wide, no handle
        {205, row0, "b", NoteHitPart::Body},
        {255, row0 + 12, "a", NoteHitPart::Handle},  // 1 point below the edge: nearest within 2
        {260, row0, nullptr, NoteHitPart::None},
        {360, row2, "c", NoteHitPart::Body},     // 22-point note: never a handle
        {375, row2, "c", NoteHitPart::Body},
        {160, l.wave.center().y, nullptr, NoteHitPart::None},  // outside the note area
    };
    for (const Case& c : cases) {
        const NoteHit h = hit_test_timeline_note(l, c.x, c.y, s.notes);
        EXPECT_EQ(h.part, c.part) << c.x << "," << c.y;
        EXPECT_EQ(h.note ? h.note->id : std::string(), c.id ? std::string(c.id) : std::string()) << c.x << "," << c.y;
    }
    const float by = l.bar.center().y;
    EXPECT_TRUE(hit_loop_region(l, *s.loop_region, 446, by));  // 8 points before the start
    EXPECT_FALSE(hit_loop_region(l, *s.loop_region, 445, by));
    EXPECT_TRUE(hit_loop_region(l, *s.loop_region, 662, l.wave.center().y));
    EXPECT_FALSE(hit_loop_region(l, *s.loop_region, 500, l.chord.center().y));
    const auto close = loop_close_button_rect(l, *s.loop_region);
    ASSERT_TRUE(close);
    // Around the drawn button, below the focus ring's reach.
    EXPECT_EQ(*close, (Rect{{630.5f, 7.0f}, {645.5f, 22.0f}}));
    EXPECT_FLOAT_EQ(loop_badge_rect(l, close->center().x, 6.5f).center().y, close->center().y);
    EXPECT_FALSE(loop_close_button_rect(l, LoopRegion{4000, 4410, true}));  // 41 points: no close button
}

TEST(TimelineLayout, LoopMarksStayWholeAndBarLabelsStepPastThem) {
    // Lanes 54..1054 over 10 s: 0.1 point per millisecond.
    const TimelineLayout l = timeline_layout({{0, 0}, {1054, 300}}, song(10000));
    const float y = l.bar_text_center();
    const auto span = [&](float x0, float x1) { return Rect{{x0, y - 7}, {x1, y + 7}}; };
    struct Case {
        const char* what;
        std::optional<LoopRegion> loop;
        std::vector<std::pair<float, float>> marks;  // x spans, left to right
    };
    const Case cases[] = {
        {"no loop", std::nullopt, {}},
        {"from 0 s: A whole beside the left edge", LoopRegion{0, 4000, true}, {{54, 68}, {431.5f, 444.5f}, {447, 461}}},
        {"to the end: B whole before the right edge", LoopRegion{6000, 10000, false},
         {{647, 661}, {1031.5f, 1044.5f}, {1040, 1054}}},
        {"narrow: no clear button", LoopRegion{2000, 2300, true}, {{247, 261}, {277, 291}}},
    };
    for (const Case& c : cases) {
        const std::vector<Rect> marks = loop_bar_marks(l, c.loop);
        ASSERT_EQ(marks.size(), c.marks.size()) << c.what;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_FLOAT_EQ(marks[i].min.x, c.marks[i].first) << c.what << " " << i;
            EXPECT_FLOAT_EQ(marks[i].max.x, c.marks[i].second) << c.what << " " << i;
        }
    }
    // Scrolled so that the loop starts 1 s before the view: no A, the B and its button stay.
    const TimelineLayout later = timeline_layout({{0, 0}, {1054, 300}}, song(20000, 2, 5000));
    EXPECT_EQ(loop_bar_marks(later, LoopRegion{4000, 8000, true}).size(), 2u);

    const std::vector<Rect> marks = {span(54, 68), span(431.5f, 444.5f), span(447, 461)};
    struct Label {
        float x, width, start;
        bool clear_where_it_was;
    };
    const Label labels[] = {
        {58, 6, 71, false},      // bar 1's number at a loop from 0 s goes right of the A
        {458, 6, 464, false},    // a bar line under the B
        {425, 30, 464, false},   // past the clear button, then past the B
        {380, 40, 380, true},    // ends 8.5 points before the button
        {400, 40, 464, false},   // a time that would run under the button
        {600, 30, 600, true},
    };
    for (const Label& c : labels) {
        EXPECT_FLOAT_EQ(bar_label_start(marks, c.x, c.width), c.start) << c.x;
        EXPECT_EQ(bar_label_clear(marks, c.x, c.width), c.clear_where_it_was) << c.x;
    }
}

TEST(SharedColours, StringsVelocitiesAndTimes) {
    const std::uint32_t dark[5] = {0x2DD4BF, 0x60A5FA, 0xF59E0B, 0xF472B6, 0xA78BFA};
    const std::uint32_t light[5] = {0x20948D, 0x4573B9, 0xB06E08, 0xAF4F86, 0x7861B9};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(string_lane_color(i, true), hex(dark[i])) << i;
        EXPECT_EQ(string_lane_color(i, false), hex(light[i])) << i;
    }
    EXPECT_EQ(string_lane_color(9, true), hex(0xA78BFA));
    struct V {
        std::uint8_t v;
        bool ghost, dark;
        Color32 want;
    };
    const V vs[] = {
        {127, true, true, hex(0x5684F8)},  {0, false, true, hex(0x5684F8)},   {34, false, false, hex(0x385ECE)},
        {64, false, true, hex(0x12DAAE)},  {124, false, true, hex(0xF63A60)}, {127, false, false, hex(0xD62048)},
        {94, false, true, hex(0xF8C222)},
    };
    for (const V& c : vs) EXPECT_EQ(velocity_color(c.v, c.ghost, c.dark), c.want) << int(c.v);
    const Color32 mid = velocity_color(79, false, true);  // halfway from the second stop to the third
    EXPECT_NEAR(mid.r, (0x12 + 0xF8) / 2.0, 1);
    EXPECT_NEAR(mid.g, (0xDA + 0xC2) / 2.0, 1);
    struct T {
        std::uint64_t ms;
        const char* text;
    };
    const T ts[] = {{75300, "01:15.3"}, {0, "00:00.0"}, {59999, "00:59.9"}, {7200000, "120:00.0"}, {61050, "01:01.0"}};
    for (const T& t : ts) EXPECT_EQ(format_time_tenths(t.ms), t.text);
    EXPECT_EQ(gamma_mul(hex(0xF5A623), 0.5f), Color32::premultiplied(123, 83, 18, 128));
}

TEST(PianoRollLayout, RectanglesPitchRangeAndMappings) {
    Session s = song(10000);
    RollLayout l = piano_roll_layout({{0, 0}, {280, 160}}, s);
    EXPECT_FLOAT_EQ(l.velocity_lane.height(), 43.2f);
    EXPECT_FLOAT_EQ(l.notes.height(), 98.8f);
    EXPECT_EQ(l.pitch_low, 28);  // no notes: 16 rows from the lowest open string
    EXPECT_EQ(l.pitch_high, 43);
    struct Range {
        std::vector<std::int32_t> pitches;
        BassTuning tuning;
        std::int32_t low, high;
    };
    const Range ranges[] = {
        {{40, 42}, BassTuning::Standard, 39, 52},   // grows upward first
        {{66, 67}, BassTuning::Standard, 54, 67},   // then downward at the top
        {{20, 90}, BassTuning::Standard, 28, 67},   // the tuning's range bounds it
        {{30}, BassTuning::FiveString, 29, 42},
    };
    for (const Range& r : ranges) {
        Session t = song(10000);
        t.tuning = r.tuning;
        for (std::int32_t p : r.pitches) t.notes.push_back(note("n" + std::to_string(p), 0, 500, p));
        const RollLayout rl = piano_roll_layout({{0, 0}, {800, 400}}, t);
        EXPECT_EQ(rl.pitch_low, r.low);
        EXPECT_EQ(rl.pitch_high, r.high);
        EXPECT_GE(rl.rows(), 14);
    }
    // 800 x 400: lane 60, notes 18..340 over 16 rows of 20.125; note area 746 wide.
    l = piano_roll_layout({{0, 0}, {800, 400}}, s);
    EXPECT_FLOAT_EQ(l.row_height(), 20.125f);
    EXPECT_EQ(roll_pitch_at_y(l, 18), 43);
    EXPECT_EQ(roll_pitch_at_y(l, 339), 28);
    EXPECT_EQ(roll_pitch_at_y(l, -50), 43);
    EXPECT_EQ(roll_pitch_at_y(l, 5000), 28);
    EXPECT_EQ(roll_pitch_at_y(l, std::numeric_limits<float>::quiet_NaN()), 43);
    EXPECT_EQ(roll_x_to_ms(l, 54 + 373), 5000u);
    const Rect tiny = roll_note_rect(l, note("t", 5000, 5001, 50));  // above the range: top row, 8 wide
    EXPECT_FLOAT_EQ(tiny.width(), 8);
    EXPECT_FLOAT_EQ(tiny.center().y, 18 + 20.125f / 2);
    EXPECT_FLOAT_EQ(tiny.height(), 15);
}

}  // namespace
}  // namespace murrel_quindle::views

namespace murrel_quindle::views {
namespace {

TEST(BeatGrid, AbsurdTemposAreClampedAndTheLinesCapped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TimelineViewport ten_minutes{600000, 600000, 0};
    struct Case {
        std::optional<float> tempo;
        double bpm;
    };
    const Case cases[] = {{1e9f, 300}, {0.0f, 120}, {nan, 120}, {20.0f, 120}, {20.5f, 20.5}, {std::nullopt, 120},
                          {-5.0f, 120}, {std::numeric_limits<float>::infinity(), 120}, {96.0f, 96}};
    for (const Case& c : cases) {
        const BeatGrid g = beat_grid(c.tempo, ten_minutes, 1000);
        EXPECT_DOUBLE_EQ(g.bpm, c.bpm);
        // Bars drawn: at most max_grid_bars + 1 whatever the tempo.
        EXPECT_LE((g.last - g.first) / g.stride + 1, max_grid_bars + 1);
    }
    const BeatGrid fast = beat_grid(1e9f, ten_minutes, 1000);
    EXPECT_EQ(fast.last, 751u);  // 600 s of 800 ms bars, one more
    EXPECT_EQ(fast.stride, 2u);
    const BeatGrid normal = beat_grid(120.0f, {16000, 4000, 2000}, 1000);
    EXPECT_EQ(normal.first, 1u);
    EXPECT_EQ(normal.last, 4u);
    EXPECT_EQ(normal.stride, 1u);
    EXPECT_FLOAT_EQ(normal.bar_px, 1000.0f / 3);
}

}  // namespace
}  // namespace murrel_quindle::views

namespace murrel_quindle::views {
namespace {

TEST(BeatGrid, BarsCountFromTheGridOrigin) {
    // 120 BPM: 500 ms beats, 2000 ms bars; a view of 0..4000 ms.
    const TimelineViewport vp{16000, 4000, 0};
    struct Case {
        std::uint64_t origin;
        std::int64_t first, last;
        double bar0, bar1;  // where bar index 0 (bar 1) and index 1 begin
    };
    const Case cases[] = {
        {0, 0, 3, 0, 2000},        // no origin: as before
        {500, -1, 3, 500, 2500},   // one beat of lead-in: the pickup bar 0 begins at -1500
        {1000, -1, 3, 1000, 3000},
        {2000, -1, 2, 2000, 4000}, // a whole bar of lead-in is bar 0
        {5000, -3, 1, 5000, 7000}, // an origin past the view: the view shows the bars before it
    };
    for (const Case& c : cases) {
        const BeatGrid g = beat_grid(120.0f, vp, 1000, c.origin);
        EXPECT_EQ(g.first, c.first) << c.origin;
        EXPECT_EQ(g.last, c.last) << c.origin;
        EXPECT_DOUBLE_EQ(g.time_in_bar(0), c.bar0) << c.origin;
        EXPECT_DOUBLE_EQ(g.time_in_bar(1), c.bar1) << c.origin;
        EXPECT_EQ(g.bar_number(-1), 0);
        EXPECT_DOUBLE_EQ(g.time_in_bar(-1, 3 * g.beat_ms), c.bar0 - 500) << c.origin;  // last beat of the lead-in
    }
    // A bar line before 0 ms lies left of the lanes; one on the view start on its left edge.
    EXPECT_LT(grid_time_to_x(-1500, vp, 54, 1054), 54);
    EXPECT_FLOAT_EQ(grid_time_to_x(1000, vp, 54, 1054), 304);
}

}  // namespace
}  // namespace murrel_quindle::views
