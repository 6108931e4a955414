#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "murrel-quindle/views/dock/pianoroll.hpp"
#include "murrel-quindle/views/dock/roll_layout.hpp"
#include "murrel-quindle/views/dock/rollpaint.hpp"
#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/views/timeline/layout.hpp"
#include "murrel-quindle/views/timeline/notes.hpp"
#include "view_fixtures.hpp"

// The views look only at the notes a time span shows, found by halving over the notes' reach:
// what they find, draw and hit must be what walking every note gives.
namespace murrel_quindle::views {
namespace {

using namespace testing;

// Notes by start as a session keeps them: a dense run over every string, frets of one and two
// digits, a few long notes
// that reach far past their neighbours, notes starting together, and a string left empty for
// a stretch.
std::vector<BassNote> busy_notes(std::uint64_t song_ms) {
    std::vector<BassNote> notes;
    std::uint64_t t = 0;
    for (std::size_t i = 0; t < song_ms; ++i) {
        const std::size_t string = t > song_ms / 3 && t < song_ms / 2 ? i % 2 : i % 4;  // G and D rest a while
        std::uint64_t length = 90 + (i * 37) % 300;
        if (i % 97 == 5) length = song_ms / 4;  // rings on over many others
        notes.push_back(note("note-" + std::to_string(i + 1), t, std::min(t + length, song_ms), 28 + static_cast<int>(i % 17),
                             string));
        notes.back().fret = static_cast<std::uint8_t>((i * 5) % 15);  // two-digit frets have wider badges
        if (i % 23 == 0) notes.push_back(note("note-" + std::to_string(i + 1) + "b", t, t + 200, 40, (string + 1) % 4));
        t += 20 + (i * 53) % 140;
    }
    murrel_quindle_engine::domain::note::sort_notes_by_start(notes);
    return notes;
}

// The busy notes of a song, their reach, and the song shown at a zoom and scroll.
struct BusySong {
    std::uint64_t song_ms;
    std::vector<BassNote> notes = busy_notes(song_ms);
    std::vector<std::uint64_t> reach = [this] {
        std::vector<std::uint64_t> r;
        build_note_reach(notes, r);
        return r;
    }();
    Session at(float zoom, std::uint64_t scroll) const {
        Session s = song(song_ms, zoom, scroll);
        s.notes = notes;
        return s;
    }
};

TEST(NoteWindow, HoldsEveryNoteOfTheSpan) {
    const BusySong busy{120000};
    const std::vector<BassNote>& notes = busy.notes;
    const std::vector<std::uint64_t>& reach = busy.reach;
    struct Span {
        std::uint64_t from, to;
    };
    std::vector<Span> spans = {{0, 0}, {0, 120000}, {30000, 30400}, {45000, 60000}, {119990, 200000}, {200000, 300000},
                               {59999, 59999}};
    // Spans that begin where a note ends or end where one starts: the edges count as shown.
    // Among them the ends of the notes that reach further than all before them.
    for (std::size_t k = 1, ends = 0; k < notes.size() && ends < 6; ++k)
        if (reach[k] > reach[k - 1] && reach[k] == notes[k].end_ms && k % 3 == 0) {
            spans.push_back({notes[k].end_ms, notes[k].end_ms + 150});
            ++ends;
        }
    for (const std::size_t k : {std::size_t{40}, notes.size() / 2, notes.size() - 3}) {
        spans.push_back({notes[k].end_ms, notes[k].end_ms + 150});
        spans.push_back({notes[k].start_ms - 150, notes[k].start_ms});
    }
    for (const Span& s : spans) {
        for (const bool with_reach : {true, false}) {
            const NoteWindow w = note_window(notes, with_reach ? std::span<const std::uint64_t>(reach) : std::span<const std::uint64_t>(),
                                             s.from, s.to);
            ASSERT_LE(w.first, w.last);
            ASSERT_LE(w.last, notes.size());
            for (std::size_t i = 0; i < notes.size(); ++i) {
                const bool in_span = notes[i].end_ms >= s.from && notes[i].start_ms <= s.to;
                EXPECT_TRUE(!in_span || (w.first <= i && i < w.last)) << s.from << ".." << s.to << " note " << i;
            }
            // The window is tight: its first note reaches the span, its last starts in it.
            if (with_reach && w.first < w.last) {
                EXPECT_GE(reach[w.first], s.from);
                EXPECT_LE(notes[w.last - 1].start_ms, s.to);
            }
        }
    }
}

// A drag's preview draws the notes that, moved, come into the view: every one of them is in
// the window, moved either way, by more than the view or past the song's start.
TEST(NoteWindow, MovedWindowHoldsEveryNoteThatMovesIntoTheSpan) {
    const BusySong busy{120000};
    const std::vector<BassNote>& notes = busy.notes;
    struct Case {
        std::uint64_t from, to;
        std::int64_t delta;
    };
    const Case cases[] = {{30000, 34000, 0},     {30000, 34000, 2500},  {30000, 34000, -2500}, {0, 4000, 9000},
                          {0, 4000, -9000},      {100000, 120000, 40000}, {116000, 120000, -60000}, {500, 900, -1000}};
    for (const Case& c : cases) {
        const NoteWindow w = moved_note_window(notes, busy.reach, c.from, c.to, c.delta);
        ASSERT_LE(w.last, notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const std::int64_t start = static_cast<std::int64_t>(notes[i].start_ms) + c.delta;
            const std::int64_t end = static_cast<std::int64_t>(notes[i].end_ms) + c.delta;
            const bool shown = end >= static_cast<std::int64_t>(c.from) && start <= static_cast<std::int64_t>(c.to);
            EXPECT_TRUE(!shown || (w.first <= i && i < w.last)) << c.from << ".." << c.to << " by " << c.delta << " note " << i;
        }
        // Not every note: the window is that of the span moved back.
        if (c.to - c.from < 10000) {
            EXPECT_LT(w.last - w.first, notes.size() / 2);
        }
    }
}

TEST(NoteWindow, VisibleChipsAreTheChipsOfTheShownNotes) {
    const BusySong busy{120000};
    const std::vector<BassNote>& notes = busy.notes;
    const std::vector<std::uint64_t>& reach = busy.reach;
    struct View {
        float zoom;
        std::uint64_t scroll;
    };
    const View views[] = {{1, 0}, {4, 0}, {4, 45000}, {12, 50000}, {48, 61000}, {48, 119000}, {20, 90000}};
    for (const View& v : views) {
        const Session s = busy.at(v.zoom, v.scroll);
        const TimelineLayout l = timeline_layout({{0, 0}, {1054, 240}}, s);
        const std::vector<Rect> all = timeline_chip_rects(l, notes);
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < notes.size(); ++i)
            if (timeline_note_visible(l, notes[i].start_ms, notes[i].end_ms)) shown.push_back(i);
        for (const bool with_reach : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "zoom " << v.zoom << " from " << v.scroll << (with_reach ? " with reach" : ""));
            const std::vector<VisibleChip> chips =
                visible_timeline_chips(l, notes, with_reach ? std::span<const std::uint64_t>(reach) : std::span<const std::uint64_t>());
            ASSERT_EQ(chips.size(), shown.size());
            for (std::size_t k = 0; k < chips.size(); ++k) {
                ASSERT_EQ(chips[k].index, shown[k]);
                const Rect& want = all[shown[k]];
                EXPECT_EQ(chips[k].rect.min, want.min) << "note " << shown[k];
                EXPECT_EQ(chips[k].rect.max.y, want.max.y) << "note " << shown[k];
                // Past the lane's right edge nothing is drawn: there the two may differ.
                EXPECT_FLOAT_EQ(std::min(chips[k].rect.max.x, l.notes.max.x), std::min(want.max.x, l.notes.max.x))
                    << "note " << shown[k];
            }
        }
    }
}

TEST(NoteWindow, HitsAreTheSameWithTheReach) {
    const BusySong busy{120000};
    const std::vector<BassNote>& notes = busy.notes;
    const std::vector<std::uint64_t>& reach = busy.reach;
    for (const float zoom : {4.0f, 48.0f}) {
        const Session s = busy.at(zoom, 50000);
        const TimelineLayout l = timeline_layout({{0, 0}, {1054, 240}}, s);
        const RollLayout r = piano_roll_layout({{0, 0}, {1054, 400}}, s);
        std::size_t hits = 0;
        for (float x = 0; x < 1054; x += 3.5f) {
            for (float y = l.notes.min.y; y < l.notes.max.y; y += 4) {
                const NoteHit without = hit_test_timeline_note(l, x, y, notes);
                const NoteHit with = hit_test_timeline_note(l, x, y, notes, reach);
                ASSERT_EQ(with.note, without.note) << "timeline at " << x << "," << y << " zoom " << zoom;
                ASSERT_EQ(with.part, without.part) << "timeline at " << x << "," << y << " zoom " << zoom;
                hits += with ? 1 : 0;
            }
            for (float y = r.notes.min.y; y < r.notes.max.y; y += 3) {
                const BassNote* with = hit_test_roll_note(r, x, y, notes, reach);
                ASSERT_EQ(with, hit_test_roll_note(r, x, y, notes)) << "roll at " << x << "," << y << " zoom " << zoom;
                hits += with ? 1 : 0;
            }
        }
        EXPECT_GT(hits, 100u) << "the points must meet notes to show anything";
    }
}

// A chip left out as covered lies under a drawn chip on its row that starts less than a point
// to its right and reaches as far; at the widest zoom most chips are so covered, close up none.
TEST(NoteWindow, ACoveredChipLiesUnderADrawnOne) {
    const BusySong busy{1200000};  // twenty minutes: a dozen notes a point at the widest
    const std::vector<BassNote>& notes = busy.notes;
    const std::vector<std::uint64_t>& reach = busy.reach;
    struct View {
        float zoom;
        std::uint64_t scroll;
        bool most_covered;
    };
    for (const View& v : {View{1, 0, true}, View{48, 500000, false}}) {
        const Session s = busy.at(v.zoom, v.scroll);
        const TimelineLayout l = timeline_layout({{0, 0}, {1054, 240}}, s);
        const std::vector<VisibleChip> chips = visible_timeline_chips(l, notes, reach);
        std::size_t covered = 0;
        for (std::size_t k = 0; k < chips.size(); ++k) {
            if (!chips[k].covered) continue;
            ++covered;
            const Rect& under = chips[k].rect;
            std::size_t c = k + 1;
            while (c < chips.size() && (chips[c].rect.min.y != under.min.y || chips[c].covered)) ++c;
            ASSERT_LT(c, chips.size()) << "zoom " << v.zoom << ": nothing drawn over chip " << k;
            const Rect& over = chips[c].rect;
            EXPECT_EQ(std::floor(over.min.x), std::floor(under.min.x)) << "zoom " << v.zoom << " chip " << k;
            EXPECT_GE(over.max.x, under.max.x) << "zoom " << v.zoom << " chip " << k;
            EXPECT_EQ(over.max.y, under.max.y) << "zoom " << v.zoom << " chip " << k;
            EXPECT_GE(timeline_fret_badge_width(notes[chips[c].index].fret), timeline_fret_badge_width(notes[chips[k].index].fret));
        }
        if (v.most_covered) EXPECT_GT(covered * 2, chips.size()) << "zoom " << v.zoom;
        else EXPECT_EQ(covered, 0u) << "zoom " << v.zoom;
    }
}

// A roll note's body is left out under a later one on its row that starts in the same point
// column and reaches as far; its stem under a later one of the same velocity and kind that is
// not selected.
TEST(NoteWindow, RollNotesCoveredInTheirPointColumn) {
    struct Case {
        const char* what;
        BassNote later;
        bool body, stem;
        bool later_selected = false;
    };
    // At 10 ms a point the first note starts at 1000 ms, 8 points wide at least.
    auto with_velocity = [](BassNote n, std::uint8_t v) {
        n.velocity = v;
        return n;
    };
    const Case cases[] = {
        {"same start, same pitch", note("b", 1000, 1100, 40), true, true},
        {"same start, other pitch", note("b", 1000, 1100, 45), false, true},
        {"shorter on the row", note("b", 1000, 1010, 40), false, true},
        {"other velocity", with_velocity(note("b", 1000, 1100, 40), 40), true, false},
        {"a selected stem differs", note("b", 1000, 1100, 40), true, false, true},
        {"half a point later", note("b", 1005, 1200, 40), true, true},
        {"the next point column", note("b", 1015, 1200, 40), false, false},
    };
    for (const Case& c : cases) {
        Session s = song(10000);
        s.notes = {note("a", 1000, 1100, 40), c.later};
        const RollLayout l = piano_roll_layout({{0, 0}, {1054, 400}}, s);
        // The layout's scale is the test's: 10 ms a point from the notes' left edge.
        ASSERT_NEAR(roll_time_to_x(l, 1010) - roll_time_to_x(l, 1000), l.notes.width() / 1000.0f, 1e-3f);
        const NoteIdSet selection = c.later_selected ? NoteIdSet{"b"} : NoteIdSet{};
        const RollCover cover = roll_note_cover(l, s.notes, 0, 2, selection);
        EXPECT_EQ(cover.body, c.body) << c.what;
        EXPECT_EQ(cover.stem, c.stem) << c.what;
        const RollCover last = roll_note_cover(l, s.notes, 1, 2, selection);
        EXPECT_FALSE(last.body || last.stem) << c.what << ": nothing lies over the last note";
    }
}

// Laid out from the extent found ahead, the timeline and the roll span the same time and
// pitches as when they walk the notes: with notes past the song's end, with none, without audio.
TEST(NoteWindow, LayoutsFromTheExtentAreTheLayoutsFromTheNotes) {
    struct Case {
        const char* what;
        Session session;
    };
    Session late = BusySong{90000}.at(4, 20000);  // the notes run past the song's minute
    late.audio_metadata->duration_ms = 60000;
    Session blank = song(60000, 2, 0);
    Session no_audio;
    no_audio.notes = {note("a", 500, 900, 52), note("b", 800, 4000, 31, 3)};
    no_audio.zoom = 3;
    const Case cases[] = {{"notes past the audio", late}, {"no notes", blank}, {"no audio", no_audio}};
    for (const Case& c : cases) {
        const SessionExtent extent = session_extent(c.session);
        EXPECT_EQ(extent.end_ms, murrel_quindle_engine::domain::session::session_end_ms(c.session)) << c.what;
        const TimelineLayout walked = timeline_layout({{0, 0}, {1054, 240}}, c.session);
        const TimelineLayout known = timeline_layout({{0, 0}, {1054, 240}}, c.session, &extent);
        EXPECT_EQ(known.viewport(), walked.viewport()) << c.what;
        const RollLayout roll_walked = piano_roll_layout({{0, 0}, {1054, 400}}, c.session);
        const RollLayout roll_known = piano_roll_layout({{0, 0}, {1054, 400}}, c.session, &extent);
        EXPECT_EQ(roll_known.viewport(), roll_walked.viewport()) << c.what;
        EXPECT_EQ(roll_known.pitch_low, roll_walked.pitch_low) << c.what;
        EXPECT_EQ(roll_known.pitch_high, roll_walked.pitch_high) << c.what;
    }
}

}  // namespace
}  // namespace murrel_quindle::views
