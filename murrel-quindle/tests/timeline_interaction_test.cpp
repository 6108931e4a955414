/*
 * Feeds hand-built pointer input through the timeline's wheel and pointer handlers and compares
 * the actions they push, written out as text. Each table row gets a fresh scene, and its input is
 * placed with the layout of that scene, so expected times follow from lane geometry. A scene keeps
 * the gesture and menu state between frames, which lets a drag be played as separate start, move
 * and stop frames. The pushed actions are only described, not carried out, so later frames still
 * see the original notes, selection and scroll. The last tests check the note menu's rows and its
 * placement directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "harmony-core/note/chord_name.hpp"

#include "murrel-quindle/views/timeline/context_menu.hpp"
#include "murrel-quindle/views/timeline/interact.hpp"
#include "view_fixtures.hpp"

namespace murrel_quindle::views {
namespace {

using namespace testing;
using murrel_quindle_engine::domain::note::NoteTechnique;
using murrel_quindle_engine::domain::session::LoopRegion;

// A 10 s song on a 1054 x 240 canvas: 10 ms per point from x = 54; notes from y = 114 in
// rows 27.75 tall; the grid step is 125 ms (1/16 at 120 BPM).
struct Scene {
    Session s = song(10000);
    NoteIdSet selection;
    ViewBlock block;
    Scene() {
        block.startup_open = 0;
        // At 10 ms per point, a covers x 154 to 254 in row 0 and b covers 354 to 404 in row 1. c
        // starts 100 ms into the song on the last row, so it is the note that limits how far a
        // group can move left or down. The literal x values in the tables depend on these times.
        s.notes = {note("a", 1000, 2000, 40, 0), note("b", 3000, 3500, 38, 1), note("c", 100, 300, 28, 3, 40)};
        // On screen the loop runs from x = 454 to 654. Cases that need empty space use x = 700 or
        // beyond, or stay left of the loop.
        s.loop_region = LoopRegion{4000, 6000, true};
    }
    // Computed afresh on each call, so a case's change to zoom, scroll or notes is seen by the
    // geometry as well as by the handlers.
    TimelineLayout layout() const { return timeline_layout({{0, 0}, {1054, 240}}, s); }
    float row(std::uint64_t r) const { return layout().row_center(r); }
    FrameView view() const { return songs::frame_of(s, selection); }
    // Plays one frame: the wheel handler runs first, then the pointer handler, and both append to
    // one list, so the text shows their combined order. block.timeline is the state that carries a
    // gesture or an open menu into the next call.
    std::string frame(const PointerInput& in) {
        ActionList out;
        const TimelineLayout l = layout();
        timeline_wheel(hover_zoom_factor(in, 240), in, l, s, out);
        timeline_pointer(in, l, view(), block.timeline, out);
        return describe_actions(out);
    }
};

// Press and release fall in the same frame, with press_origin equal to the hover point, so there
// is no travel that could count as a drag. shift_or_command is a field of its own and has to be
// set along with shift.
PointerInput click(Vec2 p, bool shift = false) {
    PointerInput in;
    in.hovered = true;
    in.hover = in.interact = in.press_origin = p;
    in.clicked_primary = true;
    in.any_button_released = true;
    in.primary_released = true;
    in.shift_or_command = in.shift = shift;
    return in;
}
PointerInput double_click(Vec2 p) {
    // The second click of a pair still reports clicked_primary. The expected texts hold only the
    // double-click's action, so a stray ClearSelection or Seek from the plain click would fail the
    // case.
    PointerInput in = click(p);
    in.double_clicked = true;
    return in;
}
PointerInput secondary(Vec2 p) {
    PointerInput in;
    in.hovered = true;
    in.hover = in.interact = p;
    in.clicked_secondary = true;
    return in;
}
// A primary drag over three frames: start at a, move to b, stop at b.
std::string drag(Scene& sc, Vec2 a, Vec2 b, bool shift = false) {
    PointerInput start;
    start.hovered = true;
    start.hover = start.interact = start.press_origin = a;
    start.primary_down = start.any_button_down = true;
    start.drag_started = true;
    start.shift_or_command = start.shift = shift;
    std::string out = sc.frame(start);
    // Copying the start frame keeps press_origin at a and the shift state unchanged; only the drag
    // flags and the current position differ.
    PointerInput move = start;
    move.drag_started = false;
    move.dragged = true;
    move.hover = move.interact = b;
    const std::string mid = sc.frame(move);
    PointerInput stop = move;
    stop.dragged = false;
    stop.drag_stopped = true;
    // The buttons read as up in the stop frame, while the position stays at b, so a gesture that
    // updates on its last frame repeats its value.
    stop.primary_down = stop.any_button_down = false;
    stop.primary_released = stop.any_button_released = true;
    const std::string end = sc.frame(stop);
    // Frames that pushed nothing add no separator, so an expected empty string means that all
    // three frames were silent.
    for (const std::string* part : {&mid, &end})
        if (!part->empty()) out += (out.empty() ? "" : "; ") + *part;
    return out;
}

void add_chords(Scene& sc) {
    // The regions meet at 2500 ms and end at 6000, leaving the rest of the song without a chord. A
    // click at x = 500 is 4460 ms, inside Dm, and seeks to 2500; x = 900 is 8460 ms and hits no
    // chord.
    for (auto [name, a, b] : {std::tuple{"A7", 0, 2500}, std::tuple{"Dm", 2500, 6000}}) {
        murrel_quindle_engine::domain::harmony::ChordRegion c;
        c.chord = *harmony_core::note::pitch::parse_chord_name(name);
        c.start_ms = static_cast<std::uint64_t>(a);
        c.end_ms = static_cast<std::uint64_t>(b);
        sc.s.chords.push_back(c);
    }
}

TEST(TimelineInteraction, ClicksPushTheirActions) {
    struct Case {
        const char* what;
        // May be left empty, meaning the scene is used as built.
        std::function<void(Scene&)> setup;
        std::function<PointerInput(const Scene&)> input;
        const char* want;
    };
    // Times come from (x - 54) * 10. Double-clicking at x = 300 gives 2460 ms, which snaps to 2500
    // on the 125 ms grid and stays 2460 with snapping off. AddNote lists string, start and length;
    // the length is 180 ms at 120 BPM and 250 ms at 60 BPM, where the grid step is 250.
    // AuditionNote lists velocity, technique and pitch.
    const Case cases[] = {
        {"click in BAR seeks", {}, [](const Scene& s) { return click({554, s.layout().bar.center().y}); }, "Seek 5000"},
        {"click in WAVE seeks", {}, [](const Scene& s) { return click({154, s.layout().wave.center().y}); }, "Seek 1000"},
        {"gutter row auditions the open string", {}, [](const Scene& s) { return click({20, s.row(1)}); }, "AuditionNote 108 0 38"},
        {"gutter above the rows does nothing", {}, [](const Scene& s) { return click({20, s.layout().bar.center().y}); }, ""},
        {"NAV click centres the marker", [](Scene& s) { s.s.zoom = 4; },
         [](const Scene& s) { return click({554, s.layout().nav.center().y}); }, "SetViewStart 3750"},
        {"loop close button clears the loop", {}, [](const Scene& s) { return click({638, s.layout().bar.min.y + 9}); }, "LoopClear"},
        {"a note selects alone and auditions", [](Scene& s) { s.selection = {"b"}; },
         [](const Scene& s) { return click({160, s.row(0)}); }, "SelectNote {a}; AuditionNote 96 0 40"},
        {"shift-click toggles a selected note off and still auditions", [](Scene& s) { s.selection = {"a", "b"}; },
         [](const Scene& s) { return click({160, s.row(0)}, true); }, "SelectNote {b}; AuditionNote 96 0 40"},
        {"shift-click adds", [](Scene& s) { s.selection = {"b"}; },
         [](const Scene& s) { return click({160, s.row(0)}, true); }, "SelectNote {a,b}; AuditionNote 96 0 40"},
        {"empty note area clears", {}, [](const Scene& s) { return click({700, s.row(2)}); }, "ClearSelection"},
        {"double-click adds on the grid", {}, [](const Scene& s) { return double_click({300, s.row(2)}); }, "AddNote 2 2500 180"},
        {"double-click without snapping keeps the time", [](Scene& s) { s.s.snap_to_grid = false; },
         [](const Scene& s) { return double_click({300, s.row(2)}); }, "AddNote 2 2460 180"},
        {"double-click at 60 BPM takes a 250 ms grid step", [](Scene& s) { s.s.tempo_bpm = 60; },
         [](const Scene& s) { return double_click({300, s.row(3)}); }, "AddNote 3 2500 250"},
        {"double-click on the loop in BAR clears it", {}, [](const Scene& s) { return double_click({500, s.layout().bar.center().y}); },
         "LoopClear"},
        {"secondary click on an unselected note selects it", {}, [](const Scene& s) { return secondary({160, s.row(0)}); }, "SelectNote {a}"},
        {"secondary click on a selected note keeps the selection", [](Scene& s) { s.selection = {"a", "b"}; },
         [](const Scene& s) { return secondary({160, s.row(0)}); }, ""},
        {"a chord block seeks to its start", add_chords, [](const Scene& s) { return click({500, s.layout().chord.center().y}); },
         "Seek 2500"},
        {"past the last chord nothing", add_chords, [](const Scene& s) { return click({900, s.layout().chord.center().y}); }, ""},
        {"secondary click on the loop clears it", {}, [](const Scene& s) { return secondary({500, s.layout().wave.center().y}); }, "LoopClear"},
    };
    for (const Case& c : cases) {
        Scene sc;
        // Calling an empty std::function throws, hence the test. Setup must come before c.input,
        // which reads the layout of the changed scene.
        if (c.setup) c.setup(sc);
        EXPECT_EQ(sc.frame(c.input(sc)), c.want) << c.what;
    }
}

TEST(TimelineInteraction, SecondaryClickOpensTheMenuAndAClickClosesIt) {
    Scene sc;
    sc.frame(secondary({160, sc.row(0)}));
    EXPECT_EQ(sc.block.timeline.context_menu_note, "a");
    EXPECT_EQ(sc.block.timeline.context_menu_anchor, (Vec2{160, sc.row(0)}));
    // x = 700 is 6460 ms, past the loop's end as well as off the notes, so this click has nothing
    // else to act on.
    sc.frame(secondary({700, sc.row(2)}));  // off notes: the menu closes
    EXPECT_FALSE(sc.block.timeline.context_menu_note);
    // Opens the menu again so that the primary click below has something to close.
    sc.frame(secondary({160, sc.row(0)}));
    sc.frame(click({700, sc.row(2)}));
    EXPECT_FALSE(sc.block.timeline.context_menu_note);
}

TEST(TimelineInteraction, DragsPushWhatTheyChanged) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> setup;
        Vec2 from, to;  // rows given as y = -1 - row
        bool shift;
        const char* want;
    };
    const float bar = -100, wave = -200;  // marker values for the lane centres
    // Snapping comes before the limits: dragging a and c left by 100 points asks for -1000 ms, but
    // c starts at 100, so the group moves by -100, which is off the grid. In the marquee over two
    // notes, x = 400 ends inside b, so touching a note is enough to select it. Loop edges and
    // scrubbing are not snapped: x = 300 gives 2460 in both. A loop start dragged to 8460 ms stops
    // at 6000 - 150 = 5850.
    const Case cases[] = {
        {"move a note two strings down and one beat on", {}, {160, -1}, {210, -3}, false, "SelectNote {a}; MoveNotesBy 2 500"},
        {"the time delta is snapped, not the time", {}, {163, -1}, {190, -1}, false, "SelectNote {a}; MoveNotesBy 0 250"},
        {"a selected group moves together", [](Scene& s) { s.selection = {"a", "b"}; }, {160, -1}, {210, -2}, false, "MoveNotesBy 1 500"},
        {"the group stops at the song's start", [](Scene& s) { s.selection = {"a", "c"}; }, {160, -1}, {60, -1}, false,
         "MoveNotesBy 0 -100"},
        {"the lowest string stops the string delta", [](Scene& s) { s.selection = {"a", "c"}; }, {160, -1}, {160, -3}, false, ""},
        {"a move that ends where it began pushes nothing", {}, {160, -1}, {161, -1}, false, "SelectNote {a}"},
        {"resize by the handle, snapped", {}, {250, -1}, {300, -1}, false, "SelectNote {a}; ResizeNote 2500 a"},
        {"a resize never goes below 25 ms", [](Scene& s) { s.s.snap_to_grid = false; }, {250, -1}, {20, -1}, false,
         "SelectNote {a}; ResizeNote 1025 a"},
        {"a marquee that encloses nothing selects nothing", [](Scene& s) { s.selection = {"b"}; }, {600, -1}, {700, -2}, false,
         "SelectNote {}"},
        {"an additive marquee keeps the selection", [](Scene& s) { s.selection = {"b"}; }, {600, -1}, {700, -2}, true,
         "SelectNote {b}"},
        {"a marquee over two notes", {}, {100, -1}, {400, -2}, false, "SelectNote {a,b}"},
        {"scrub seeks all along", {}, {300, bar}, {320, bar}, false, "Seek 2460; Seek 2660; Seek 2660"},  // the stop frame updates once more
        {"a press on the loop start drags it", {}, {454, bar}, {300, bar}, false, "SetLoopRange 2460 6000; SetLoopRange 2460 6000"},
        {"a press 10 points away scrubs", {}, {444, bar}, {300, bar}, false, "Seek 3900; Seek 2460; Seek 2460"},
        {"the start never passes end - 150", {}, {454, wave}, {900, wave}, false, "SetLoopRange 5850 6000; SetLoopRange 5850 6000"},
        {"the end dragged left of the start gives 150 ms", {}, {654, bar}, {100, bar}, false, "SetLoopRange 4000 4150; SetLoopRange 4000 4150"},
        {"the end stops at the song's end", {}, {654, bar}, {2000, bar}, false, "SetLoopRange 4000 10000; SetLoopRange 4000 10000"},
    };
    for (const Case& c : cases) {
        Scene sc;
        if (c.setup) c.setup(sc);
        const TimelineLayout l = sc.layout();
        // Turns a case's y into a canvas height. The lane markers must be tested first, since -100
        // would otherwise read as row 99; -3 becomes row 2.
        const auto y_of = [&](float y) {
            if (y == bar) return l.bar.center().y;
            if (y == wave) return l.wave.center().y;
            return sc.row(static_cast<std::uint64_t>(-1 - y));
        };
        EXPECT_EQ(drag(sc, {c.from.x, y_of(c.from.y)}, {c.to.x, y_of(c.to.y)}, c.shift), c.want) << c.what;
        // The stop frame must leave no gesture behind, even when the drag pushed nothing.
        EXPECT_FALSE(timeline_dragging(sc.block.timeline)) << c.what;
    }
}

TEST(TimelineInteraction, PanAndNavDragMoveTheView) {
    Scene sc;
    sc.s.zoom = 4;  // 2500 ms window over 1000 points
    sc.s.scroll_ms = 2000;
    const TimelineLayout l = sc.layout();
    PointerInput start;
    start.hovered = true;
    // At this zoom and scroll, x = 500 is 3115 ms in row 1, which is on note b. The empty result
    // shows that a drag with the secondary button pans without selecting or moving the note under
    // it.
    start.hover = start.interact = start.press_origin = Vec2{500, sc.row(1)};
    start.secondary_down = start.any_button_down = true;
    start.drag_started = true;
    EXPECT_EQ(sc.frame(start), "");
    PointerInput move = start;
    move.drag_started = false;
    move.dragged = true;
    // Only interact moves while hover stays at the press point, so the pan has to follow interact.
    // 100 points to the left at 2.5 ms each move the start from 2000 to 2250.
    move.interact = Vec2{400, sc.row(1)};
    EXPECT_EQ(sc.frame(move), "SetViewStart 2250");
    move.interact = Vec2{-5000, sc.row(1)};
    EXPECT_EQ(sc.frame(move), "SetViewStart 7500");  // never past duration - window
    // Pressing the NAV lane outside the marker jumps the window under the pointer.
    Scene nav;
    nav.s.zoom = 4;
    // The marker is centred on the pointer. It is 248.5 wide in a lane running from x = 57 to
    // 1051, so it can travel 745.5 points for 7500 ms of start times: (800 - 57 - 124.25) / 745.5
    // * 7500 gives 6225.
    EXPECT_EQ(drag(nav, {800, l.nav.center().y}, {900, l.nav.center().y}), "SetViewStart 6225; SetViewStart 7231; SetViewStart 7231");
}

TEST(TimelineInteraction, WheelZoomsAroundThePointerAndScrolls) {
    struct Case {
        const char* what;
        float zoom;
        std::uint64_t scroll;
        Vec2 delta;
        bool shift, command, held, first_pass;
        const char* want;
    };
    // The time under the pointer stays put: 5000 ms is mid-window, and at zoom 1.18 the window is
    // about 8475 ms, so the start becomes 762. Positive scroll deltas move the view earlier, here
    // by 8 ms per unit, whether they come from a swipe or from shift+wheel. At zoom 2 the latest
    // start is 5000, so scrolling on from there changes nothing and pushes nothing. Zoom 47.9
    // already shows the 400 ms minimum, so only the zoom value changes.
    const Case cases[] = {
        {"a plain wheel zooms around the pointer", 1, 0, {0, 40}, false, false, false, true, "SetZoom 1.180; SetViewStart 762"},
        {"ctrl+wheel zooms too", 1, 0, {0, 40}, false, true, false, true, "SetZoom 1.180; SetViewStart 762"},
        {"a horizontal swipe scrolls", 2, 1000, {-100, 0}, false, false, false, true, "SetViewStart 1800"},
        {"shift+wheel scrolls", 2, 1000, {0, 50}, true, false, false, true, "SetViewStart 600"},
        {"scrolling stops at the song's end", 2, 5000, {-100, 0}, false, false, false, true, ""},
        {"zoom 48 keeps the 400 ms window", 47.9f, 4600, {0, 40}, false, false, false, true, "SetZoom 48.000; SetViewStart 4600"},
        {"nothing while a button is held", 1, 0, {0, 40}, false, false, true, true, ""},
        {"nothing on a repeated pass", 1, 0, {0, 40}, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        Scene sc;
        sc.s.zoom = c.zoom;
        sc.s.scroll_ms = c.scroll;
        PointerInput in;
        in.hovered = true;
        // Halfway across the lanes, so half of the window lies on each side of the pointer at any
        // zoom.
        in.hover = in.interact = Vec2{554, sc.row(1)};
        in.scrolls = {c.delta};
        in.shift = c.shift;
        in.command = c.command;
        in.any_button_down = in.primary_down = c.held;
        // False stands for a repeated pass over the same input, where applying the scroll again
        // would count it twice.
        in.first_pass = c.first_pass;
        EXPECT_EQ(sc.frame(in), c.want) << c.what;
    }
}

TEST(TimelineInteraction, ATrackedGestureBeginsUpdatesAndEndsInOneFrame) {
    Scene sc;
    PointerInput in;
    in.hovered = true;
    // Holds the start and end points of a whole drag, with none of the drag flags set. 50 points
    // and one row give 500 ms and one string, the same result as a drag spread over several
    // frames.
    in.gesture = std::make_pair(Vec2{160, sc.row(0)}, Vec2{210, sc.row(1)});
    EXPECT_EQ(sc.frame(in), "SelectNote {a}; MoveNotesBy 1 500");
    EXPECT_FALSE(timeline_dragging(sc.block.timeline));
}

TEST(NoteContextMenu, RowsFollowTheNote) {
    BassNote n = note("a", 0, 100, 45, 1, 77);
    n.technique = NoteTechnique::Slide;
    const auto rows = note_context_menu_rows(n);
    std::vector<std::string> got;
    // Flattens each row to one string so that a mismatch prints readably. The label is looked up
    // from the row's key, so a wrong key shows up as a wrong word.
    for (const auto& r : rows)
        got.push_back(std::string(r.separator_before ? "| " : "") + view_text(Locale::En, r.key) + " icon " + std::to_string(r.icon) +
                      " kind " + std::to_string(r.kind) + ": " + describe_action(r.action));
    const std::vector<std::string> want = {
        "Audition Note icon 116 kind 2: AuditionNote 77 4 45",
        "Switch Same-Pitch String icon 93 kind 2: SwitchStringSamePitch",
        "| Norm icon 230 kind 2: SetTechnique 0",
        "Ghost icon 230 kind 2: SetTechnique 1",
        "H-On icon 230 kind 2: SetTechnique 2",
        "P-Off icon 230 kind 2: SetTechnique 3",
        "Slide icon 230 kind 0: SetTechnique 4",  // the note's own technique is the primary one
        "Slap icon 230 kind 2: SetTechnique 5",
        "| Duplicate icon 79 kind 2: DuplicateNotes",
        "Delete icon 81 kind 3: DeleteNotes",
    };
    EXPECT_EQ(got, want);
    // Kind 0 must move with the technique: row 2 is Norm and row 6 is Slide, counted with the
    // audition and string rows first.
    n.technique = NoteTechnique::Normal;
    EXPECT_EQ(note_context_menu_rows(n)[2].kind, 0);
    EXPECT_EQ(note_context_menu_rows(n)[6].kind, 2);
}

TEST(NoteContextMenu, StaysOnTheScreen) {
    const Rect screen{{0, 0}, {1340, 860}};
    struct Case {
        Vec2 anchor, want;
    };
    // The menu's corner is held between (8, 36) and the screen size less 216 x 224, so 1330
    // becomes 1340 - 216 = 1124 and 850 becomes 860 - 224 = 636.
    const Case cases[] = {
        {{500, 400}, {500, 400}},
        {{1330, 850}, {1124, 636}},  // bottom right: 216 x 224 still fit
        {{0, 0}, {8, 36}},
    };
    for (const Case& c : cases) EXPECT_EQ(note_context_menu_pos(c.anchor, screen), c.want);
    // On a screen smaller than the menu the upper limit, 100 - 216, falls below the lower one. The
    // lower limit has to win, which keeps the menu's top left corner in view.
    EXPECT_EQ(note_context_menu_pos({100, 100}, Rect{{0, 0}, {100, 100}}), (Vec2{8, 36}));
}

}  // namespace
}  // namespace murrel_quindle::views
