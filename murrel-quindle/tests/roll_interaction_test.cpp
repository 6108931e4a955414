/*
 * Feeds hand-made pointer input to the piano roll one frame at a time and compares the actions it
 * emits, written as text, with the expected ones. Roll holds the song, the selection and the view
 * block; frame() runs the wheel and then the roll over one layout, and drag() strings three such
 * frames together. The actions are only described, not applied, so a test that needs another
 * selection or scroll position sets it by hand. The view block lasts between frames and carries a
 * drag from press to release.
 */
#include <gtest/gtest.h>

#include <functional>

#include "murrel-quindle/views/dock/pianoroll.hpp"
#include "murrel-quindle/views/dock/rollpaint.hpp"
#include "murrel-quindle/views/note_window.hpp"
#include "view_fixtures.hpp"

namespace murrel_quindle::views {
namespace {

using namespace testing;

// A 10 s song in an 800 x 400 roll: notes a (E2), b (D2), c (E1); pitches 28..41 in 14 rows
// of 23 points from y = 18; the note area spans x 54..800; the grid step is 125 ms.
struct Roll {
    Session s = song(10000);
    NoteIdSet selection;
    ViewBlock block;
    Roll() {
        block.startup_open = 0;
        // c has the lowest pitch, 28, and the earliest start, 100 ms, so a selection that holds it
        // cannot move down and can move left by 100 ms at most.
        s.notes = {note("a", 1000, 2000, 40), note("b", 3000, 3500, 38), note("c", 100, 300, 28, 0, 40)}; }
    // Worked out anew on each call, so x() and y() follow a zoom or scroll position the test has
    // just set.
    RollLayout layout() const { return piano_roll_layout({{0, 0}, {800, 400}}, s); }
    float x(std::uint64_t t) const { return roll_time_to_x(layout(), t); }
    // The middle of the pitch's row: for 40 it is 18 + (41 - 40 + 0.5) * 23 = 52.5. A pitch over
    // 41 gives a point above the rows, which one drag case uses.
    float y(std::int32_t pitch) const {
        const RollLayout l = layout();
        return l.notes.min.y + (static_cast<float>(l.pitch_high - pitch) + 0.5f) * l.row_height();
    }
    std::string frame(const PointerInput& in) {
        ActionList out;
        const RollLayout l = layout();
        piano_roll_wheel(hover_zoom_factor(in, 400), l, s, out);
        piano_roll(in, l, songs::frame_of(s, selection), block, out);
        return describe_actions(out);
    }
};

PointerInput at(Vec2 p) {
    PointerInput in;
    in.hovered = true;
    in.hover = in.interact = in.press_origin = p;
    return in;
}
PointerInput click(Vec2 p, bool ctrl = false) {
    PointerInput in = at(p);
    in.clicked_primary = in.primary_released = in.any_button_released = true;
    in.shift_or_command = in.command = ctrl;
    return in;
}
// Press at a (drag start), move through b, release at b.
std::string drag(Roll& r, Vec2 a, Vec2 b, bool ctrl = false) {
    PointerInput start = at(a);
    start.primary_down = start.any_button_down = true;
    start.drag_started = true;
    start.shift_or_command = start.command = ctrl;
    std::vector<std::string> parts{r.frame(start)};
    PointerInput move = start;
    move.drag_started = false;
    move.dragged = true;
    // press_origin stays at a, so the roll can still tell where the drag began.
    move.hover = move.interact = b;
    parts.push_back(r.frame(move));
    PointerInput stop = move;
    stop.dragged = false;
    stop.drag_stopped = stop.primary_released = stop.any_button_released = true;
    stop.primary_down = stop.any_button_down = false;
    parts.push_back(r.frame(stop));
    std::string out;
    // Frames without actions leave no trace, so an empty result means that all three were silent.
    for (const auto& p : parts)
        if (!p.empty()) out += (out.empty() ? "" : "; ") + p;
    return out;
}

TEST(PianoRollInteraction, ClicksSelectAuditionSeekAndAdd) {
    struct Case {
        const char* what;
        std::function<void(Roll&)> setup;
        std::function<PointerInput(const Roll&)> input;
        const char* want;
    };
    // The velocity lane lies below the rows, from y = 18 + 14 * 23 = 340 to 400. A press at 396
    // asks for 16 and one at 346 for 127, about 2.2 a point. A press 5 points beside a stem still
    // takes it; one 19.5 points away does not.
    const Case cases[] = {
        {"empty note area clears and seeks", {}, [](const Roll& r) { return click({r.x(6000), r.y(35)}); }, "ClearSelection; Seek 6000"},
        {"a note selects alone and auditions", [](Roll& r) { r.selection = {"b"}; },
         [](const Roll& r) { return click({r.x(1500), r.y(40)}); }, "SelectNote {a}; AuditionNote 96 0 40"},
        {"ctrl adds", [](Roll& r) { r.selection = {"b"}; }, [](const Roll& r) { return click({r.x(1500), r.y(40)}, true); },
         "SelectNote {a,b}; AuditionNote 96 0 40"},
        {"ctrl on a selected note removes it and auditions", [](Roll& r) { r.selection = {"a", "b"}; },
         [](const Roll& r) { return click({r.x(1500), r.y(40)}, true); }, "SelectNote {b}; AuditionNote 96 0 40"},
        {"a key auditions at 108 and selects nothing", {}, [](const Roll& r) { return click({20, r.y(33)}); }, "AuditionNote 108 0 33"},
        {"the ruler seeks", {}, [](const Roll& r) { return click({r.x(2500), 9}); }, "Seek 2500"},
        {"double-click adds on the grid", {},
         [](const Roll& r) {
             // 2460 / 125 is 19.68, so the nearest grid line is the 20th, at 2500 ms; rounding
             // down would give 2375.
             PointerInput in = click({r.x(2460), r.y(36)});
             // clicked_primary stays set as well, yet the add must come without the clear and seek
             // of a plain click.
             in.double_clicked = true;
             return in;
         },
         "AddNoteAtPitch 36 2500 160"},
        {"double-click on a note adds nothing", {},
         [](const Roll& r) {
             PointerInput in = click({r.x(1500), r.y(40)});
             in.double_clicked = true;
             return in;
         },
         ""},
        {"a velocity stem sets the pressed height at once", {},
         [](const Roll& r) { return click({r.x(1000) + 5, 400 - 4.0f}); }, "SelectNote {a}; SetVelocity 16 1 a"},
        {"the top of the lane is 127", [](Roll& r) { r.selection = {"a"}; },
         [](const Roll& r) { return click({r.x(1000), 340 + 6.0f}); }, "SetVelocity 127 1 a"},
        {"a press 19 points from every stem drags nothing", {}, [](const Roll& r) { return click({r.x(1000) + 19.5f, 370}); }, ""},
    };
    for (const Case& c : cases) {
        Roll r;
        if (c.setup) c.setup(r);
        EXPECT_EQ(r.frame(c.input(r)), c.want) << c.what;
    }
}

TEST(PianoRollInteraction, DragsMoveAndMarqueeNotes) {
    struct Case {
        const char* what;
        std::function<void(Roll&)> setup;
        std::uint64_t t0;
        std::int32_t p0;
        std::uint64_t t1;
        std::int32_t p1;
        bool ctrl;
        const char* want;
    };
    // Moves are measured from the pressed point: 1500 to 2000 ms is +500, and pitch 40 to 38 is
    // -2. Pitch 43 lies above the rows and reads as 41, hence +1. Going left by 1500 ms is cut to
    // -100 because c starts at 100, and going down is cut to 0 because c is already at 28. The
    // marquee ends at 3300 ms, inside b, so touching a note is enough to select it.
    const Case cases[] = {
        {"up two semitones", {}, 3200, 38, 3200, 40, false, "SelectNote {b}; MoveNotes 2 0"},
        {"above the top row the pointer reads the top row", {}, 1500, 40, 1500, 43, false, "SelectNote {a}; MoveNotes 1 0"},
        {"down two and a beat later", {}, 1500, 40, 2000, 38, false, "SelectNote {a}; MoveNotes -2 500"},
        {"the selection moves together", [](Roll& r) { r.selection = {"a", "b"}; }, 1500, 40, 2000, 39, false, "MoveNotes -1 500"},
        {"left past 0 stops at the earliest note", [](Roll& r) { r.selection = {"a", "c"}; }, 1500, 40, 0, 40, false, "MoveNotes 0 -100"},
        {"down past the tuning's bottom stops at it", [](Roll& r) { r.selection = {"a", "c"}; }, 1500, 40, 1500, 28, false, ""},
        {"a drag released where it started moves nothing", {}, 1500, 40, 1505, 40, false, "SelectNote {a}"},
        {"a marquee replaces the selection", [](Roll& r) { r.selection = {"c"}; }, 600, 41, 3300, 37, false, "SelectNote {a,b}"},
        {"ctrl extends it", [](Roll& r) { r.selection = {"c"}; }, 600, 41, 3300, 37, true, "SelectNote {a,b,c}"},
        {"a marquee over nothing clears", [](Roll& r) { r.selection = {"c"}; }, 5000, 41, 6000, 37, false, "SelectNote {}"},
    };
    for (const Case& c : cases) {
        Roll r;
        if (c.setup) c.setup(r);
        EXPECT_EQ(drag(r, {r.x(c.t0), r.y(c.p0)}, {r.x(c.t1), r.y(c.p1)}, c.ctrl), c.want) << c.what;
        // Release must leave no drag in the block, or later frames would carry on with it.
        EXPECT_FALSE(roll_dragging(r.block.roll_drag)) << c.what;
    }
}

TEST(PianoRollInteraction, VelocityDragPanWheelAndHover) {
    Roll r;
    // A velocity drag: begin flag on the press only; a dialog opening ends it.
    PointerInput press = at({r.x(3000), 380});
    press.primary_down = press.any_button_down = true;
    press.drag_started = true;
    EXPECT_EQ(r.frame(press), "SelectNote {b}; SetVelocity 52 1 b");
    // The SelectNote above was only described, so the selection is put in place here.
    r.selection = {"b"};
    PointerInput drag = press;
    drag.drag_started = false;
    drag.dragged = true;
    drag.interact = Vec2{r.x(3000), 350};
    EXPECT_EQ(r.frame(drag), "SetVelocity 118 0 b");
    // The input is still that of a held drag; the open dialog alone must silence it and drop the
    // note. The flag stays set for the wheel and hover checks below.
    r.block.settings_open = 1;
    EXPECT_EQ(r.frame(drag), "");
    EXPECT_FALSE(r.block.velocity_drag_note);

    // A secondary drag scrolls and never selects.
    Roll pan;
    // At zoom 4 the 746 points show 2500 ms, so dragging 74.6 points left adds 250 ms to the
    // start. Dragging 746 points right would take off 2500 and stops at 0; that frame also starts
    // from 1000, since SetViewStart is not applied.
    pan.s.zoom = 4;
    pan.s.scroll_ms = 1000;
    PointerInput p = at({400, pan.y(35)});
    p.secondary_down = p.any_button_down = true;
    p.dragged = true;
    p.pointer_delta = {-74.6f, 0};
    EXPECT_EQ(pan.frame(p), "SetViewStart 1250");
    p.pointer_delta = {746, 0};
    EXPECT_EQ(pan.frame(p), "SetViewStart 0");

    // The wheel zooms (first pass only) and a swipe scrolls.
    PointerInput w = at({400, r.y(35)});
    w.scrolls = {{0, 40}};
    EXPECT_EQ(r.frame(w), "SetZoom 1.180");
    w.first_pass = false;
    EXPECT_EQ(r.frame(w), "");

    // Hovering a key records its pitch for the painter.
    EXPECT_EQ(r.frame(at({20, r.y(31)})), "");
    EXPECT_EQ(r.block.roll_hover_kind, 1u);
    EXPECT_EQ(r.block.roll_hover_pitch, 31);
    r.frame(at({400, r.y(31)}));
    EXPECT_EQ(r.block.roll_hover_kind, 0u);
}

TEST(PianoRollPaint, HighlightedPitch) {
    Roll r;
    // Before playback is switched on, a single selected note gives its pitch; no selection or two
    // notes give nothing.
    EXPECT_FALSE(roll_highlighted_pitch(r.s, {}));
    EXPECT_EQ(roll_highlighted_pitch(r.s, {"b"}), 38);
    EXPECT_FALSE(roll_highlighted_pitch(r.s, {"a", "b"}));
    r.s.playback.status = 1;
    // Found by halving over the notes' reach or by walking them, the same.
    std::vector<std::uint64_t> reach;
    build_note_reach(r.s.notes, reach);
    // The empty span stands for walking the notes. 2500 ms falls between the end of a and the
    // start of b, so nothing is highlighted although b is selected.
    for (const std::span<const std::uint64_t> with : {std::span<const std::uint64_t>(), std::span<const std::uint64_t>(reach)}) {
        r.s.playback.position_ms = 1200;
        EXPECT_EQ(roll_highlighted_pitch(r.s, {"b"}, with), 40);  // playing: the sounding note wins
        r.s.playback.position_ms = 2500;
        EXPECT_FALSE(roll_highlighted_pitch(r.s, {"b"}, with));
    }
}

}  // namespace
}  // namespace murrel_quindle::views
