/*
 * Turns pointer and wheel input on the timeline into actions and view changes. timeline_pointer
 * handles one frame in a fixed order: hover, secondary click, pan, whole gestures, double-click,
 * drags, then single click. A drag passes through begin, update and end, which share the variant
 * st.drag; seeking, loop edges and panning send actions as they move, while moving notes, resizing
 * and the marquee collect their result and send it on release. Wheel input is first reduced to a
 * zoom or a scroll and then applied by timeline_wheel. The session itself is only read, and edits
 * leave as queued actions.
 */
#include "murrel-quindle/views/timeline/interact.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle/views/timeline/chord_labels.hpp"
#include "murrel-quindle-engine/domain/note/quantize_grid.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"

namespace murrel_quindle::views {

namespace td = timeline_drag;

namespace {

// std::clamp would pass NaN straight through, so NaN is sent to the low bound.
float clamp_or_low(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// Gives lo when the bounds cross, a case std::clamp leaves undefined.
std::int64_t clamp_i64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::max(lo, std::min(v, hi)); }

// Saturates, so that a huge unsigned time does not turn negative in the signed sums below.
std::int64_t to_i64(std::uint64_t v) {
    return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
}

const BassNote* note_by_id(const Session& s, const std::string& id) {
    for (const BassNote& n : s.notes)
        if (n.id == id) return &n;
    return nullptr;
}

std::uint8_t technique_byte(const BassNote& n) { return static_cast<std::uint8_t>(n.technique); }

void push_audition(ActionList& actions, const BassNote& n) {
    push_action(actions, Action::of(ActionTag::AuditionNote).with_a(n.velocity).with_b(technique_byte(n)).with_u32(static_cast<std::uint32_t>(std::max(n.pitch, 0))));
}

}  // namespace

// Rounds to a multiple of the step and then to a whole millisecond: 700 with a step of 333.3 goes
// to 666.6 and then 667. The step must not be zero, so callers here ask snapping() first.
double snap_to_step(double value, double step) { return std::round(std::round(value / step) * step); }

double session_grid_step(const Session& session) {
    return murrel_quindle_engine::domain::note::grid_step_ms(session.grid, session.tempo_bpm).step_ms;
}

bool snapping(const Session& session, double step) { return session.snap_to_grid && std::isfinite(step) && step > 0; }

// Grid lines are counted from the grid origin, not from zero: with origin 120 and step 500, a time
// of 900 snaps to 1120. A line before the start of the song is raised to 0, as with origin 400,
// step 500 and time 50, where the nearest line is -100.
std::uint64_t snap_time_to_grid(const Session& session, std::uint64_t t, double step) {
    const double origin = static_cast<double>(session.grid_origin_ms);
    return round_ms(std::max(origin + snap_to_step(static_cast<double>(t) - origin, step), 0.0));
}

std::int32_t timeline_open_string_pitch(const Session& session, std::uint64_t row) {
    return murrel_quindle_engine::domain::note::open_string_pitch(session.tuning, static_cast<std::size_t>(row));
}

// Picks the drag from what lies under the press. The first match wins, so the order of the tests
// settles overlaps: navigator, Alt pan, loop controls, scrubbing, notes, and last the marquee.
void begin_timeline_drag(const PointerInput& in, float x, float y, const TimelineLayout& l, const FrameView& view,
                         TimelineInteraction& st, ActionList& actions) {
    const Session& s = view.session;
    const Vec2 p{x, y};
    st.context_menu_note.reset();
    if (rect_has(l.nav, p)) {
        const Rect m = nav_window_rect(l);
        float grab = 0;
        if (rect_has(m, p)) {
            // Inside the window the grab point is kept, so the window does not jump. A press
            // elsewhere centres the window on the pointer at once and drags it by its middle.
            grab = x - m.min.x;
        } else {
            grab = m.width() / 2;
            push_action(actions, Action::of(ActionTag::SetViewStart).with_v1(nav_x_to_start(l, x - grab)));
        }
        st.drag = td::NavWindow{grab};
        return;
    }
    if (in.alt && rect_has(l.lanes, p)) {
        // Stores the scroll position at the press, so later updates work from a fixed base and do
        // not add up rounding errors.
        st.drag = td::Pan{x, s.scroll_ms};
        return;
    }
    if (s.loop_region) {
        // Starts no drag, which leaves the close button to the click step of timeline_pointer.
        if (auto close = loop_close_button_rect(l, *s.loop_region); close && rect_has(*close, p)) return;
        if (rect_has(l.bar, p) || rect_has(l.wave, p)) {
            const float xs = timeline_time_to_x(l, s.loop_region->start_ms);
            const float xe = timeline_time_to_x(l, s.loop_region->end_ms);
            // Each edge can be caught within 9 units on either side. The start is tested first, so
            // it wins when a short loop puts both edges in reach.
            if (std::abs(x - xs) <= 9) {
                st.drag = td::LoopStart{};
                return;
            }
            if (std::abs(x - xe) <= 9) {
                st.drag = td::LoopEnd{};
                return;
            }
        }
    }
    if (rect_has(l.bar, p) || rect_has(l.wave, p)) {
        st.drag = td::Scrub{};
        push_action(actions, Action::of(ActionTag::Seek).with_v1(timeline_x_to_ms(l, x)));
        return;
    }
    const NoteHit hit = hit_test_timeline_note(l, x, y, s.notes, view.note_reach);
    if (hit.part == NoteHitPart::Handle) {
        push_action(actions, Action::of(ActionTag::SelectNote).with_ids({hit.note->id}));
        // The end time is stored twice, as the live value and as the value at the press;
        // end_timeline_drag compares them to see if anything changed.
        st.drag = td::ResizeNote{hit.note->end_ms, hit.note->end_ms, hit.note->id};
        return;
    }
    if (hit.part == NoteHitPart::Body) {
        NoteIdSet ids;
        // Dragging a selected note moves the whole selection. An unselected note is selected
        // first, and its id is set here directly because the queued action has not yet changed
        // view.selection.
        if (view.selection.contains(hit.note->id)) {
            ids = view.selection;
        } else {
            push_action(actions, Action::of(ActionTag::SelectNote).with_ids({hit.note->id}));
            ids = {hit.note->id};
        }
        // Needs at least one string, as the subtraction is unsigned. Notes on a higher string than
        // the layout shows count as being on the last row.
        const std::uint64_t last_row = l.string_count - 1;
        auto span = dragged_span(s.notes, ids, [&](const BassNote& n) { return static_cast<std::int64_t>(std::min<std::uint64_t>(n.string, last_row)); });
        st.drag = td::MoveNotes{0, timeline_x_to_ms(l, x), timeline_row_at(l, y), 0, std::move(ids), span};
        return;
    }
    if (rect_has(l.notes, p)) st.drag = td::Marquee{in.shift_or_command, p, p};
}

// Applies the current position to the active drag and returns the cursor it wants, or Unchanged.
// The early returns leave only the visitor, so the cursor set so far is still returned.
ViewCursor update_timeline_drag(float x, float y, const TimelineLayout& l, const FrameView& view, TimelineInteraction& st,
                                double step, ActionList& actions) {
    const Session& s = view.session;
    const std::uint64_t t = timeline_x_to_ms(l, x);
    // Relies on the window being no longer than the song, since the subtraction is unsigned.
    const std::int64_t max_start = to_i64(l.duration_ms - l.window_ms);
    ViewCursor cursor = ViewCursor::Unchanged;
    std::visit(
        [&](auto& d) {
            using D = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<D, td::Scrub>) {
                push_action(actions, Action::of(ActionTag::Seek).with_v1(t));
            } else if constexpr (std::is_same_v<D, td::LoopStart>) {
                // The loop can be cleared while its edge is being dragged; the drag then does
                // nothing.
                if (!s.loop_region) return;
                const std::uint64_t end = s.loop_region->end_ms;
                // Keeps the start 150 ms or more ahead of the end: with the end at 2000, a pointer
                // at 1950 gives 1850.
                push_action(actions, Action::of(ActionTag::SetLoopRange).with_v1(std::min(sub_ms(end, 150), t)).with_v2(end));
            } else if constexpr (std::is_same_v<D, td::LoopEnd>) {
                if (!s.loop_region) return;
                const std::uint64_t start = s.loop_region->start_ms;
                // With the start at 1000, a pointer at 1050 gives 1150. The song's end is applied
                // last and wins, so a loop that starts within the final 150 ms may be shorter.
                const std::uint64_t end = std::min(std::max(std::min(t, l.duration_ms), add_ms(start, 150)), l.duration_ms);
                push_action(actions, Action::of(ActionTag::SetLoopRange).with_v1(start).with_v2(end));
            } else if constexpr (std::is_same_v<D, td::Pan>) {
                cursor = ViewCursor::Grabbing;
                // Pixels become time at the window's scale, and pulling left moves the view later:
                // 50 pixels left in a lane 1000 wide showing 8000 ms adds 400 ms. The floor of 1
                // avoids dividing by zero.
                const double moved = static_cast<double>(d.anchor_x - x) * static_cast<double>(l.window_ms) /
                                     std::max(static_cast<double>(l.lanes.width()), 1.0);
                const std::int64_t v = clamp_i64(to_i64(d.view_start_ms) + round_signed_ms(moved), 0, max_start);
                push_action(actions, Action::of(ActionTag::SetViewStart).with_v1(static_cast<std::uint64_t>(v)));
            } else if constexpr (std::is_same_v<D, td::NavWindow>) {
                cursor = ViewCursor::Grabbing;
                push_action(actions, Action::of(ActionTag::SetViewStart).with_v1(nav_x_to_start(l, x - d.grab_offset)));
            } else if constexpr (std::is_same_v<D, td::MoveNotes>) {
                cursor = ViewCursor::Grabbing;
                std::int64_t dt = to_i64(t) - to_i64(d.anchor_ms);
                // Snaps the distance moved, not the notes' positions, so notes off the grid keep
                // their offset and their spacing. With a step of 250, a move of 380 becomes 500.
                if (snapping(s, step)) dt = round_signed_ms(snap_to_step(static_cast<double>(dt), step));
                std::int64_t ds = to_i64(timeline_row_at(l, y)) - to_i64(d.anchor_row);
                const std::int64_t last = to_i64(l.string_count - 1);
                // Every moved note stays within the song and on a string.
                if (d.span) {
                    // Applied after snapping, so a move stopped by either end of the song need not
                    // be a whole step. If the first note starts at 300, dt goes no lower than
                    // -300. The max with 0 keeps the upper bound from going negative when a note
                    // already runs past the end.
                    dt = clamp_i64(dt, -to_i64(d.span->first_start),
                                   std::max<std::int64_t>(to_i64(l.duration_ms) - to_i64(d.span->last_end), 0));
                    // One shift serves all the moved notes, so the outermost rows limit it: with
                    // four strings and notes on rows 1 to 2, ds stays between -1 and 1.
                    ds = clamp_i64(ds, -std::min(d.span->low, last), last - std::min(d.span->high, last));
                }
                d.time_delta_ms = dt;
                d.string_delta = static_cast<std::int32_t>(ds);
            } else if constexpr (std::is_same_v<D, td::ResizeNote>) {
                cursor = ViewCursor::ResizeHorizontal;
                // The note is found by id on each update because it may have gone since the press.
                const BassNote* n = note_by_id(s, d.note_id);
                if (!n) return;
                std::uint64_t tt = t;
                if (snapping(s, step)) tt = snap_time_to_grid(s, t, step);
                // The 25 ms minimum comes after snapping, which could otherwise put the end on or
                // before the note's start. The song's end has the last word.
                d.new_end_ms = std::min(std::max(tt, add_ms(n->start_ms, 25)), l.duration_ms);
            } else if constexpr (std::is_same_v<D, td::Marquee>) {
                d.corner = {x, y};
            }
        },
        st.drag);
    return cursor;
}

// Commits what the update calls gathered. The drag is taken out and reset first, so the state is
// idle whichever branch runs, and drags that sent their actions along the way have nothing left to
// send.
void end_timeline_drag(const TimelineLayout& l, const FrameView& view, TimelineInteraction& st, ActionList& actions) {
    TimelineDrag drag = std::exchange(st.drag, td::None{});
    if (auto* m = std::get_if<td::MoveNotes>(&drag)) {
        // A move that ends where it began sends nothing.
        if (m->time_delta_ms != 0 || m->string_delta != 0) push_action(actions, Action::of(ActionTag::MoveNotesBy).with_i32(m->string_delta).with_v1_i64(m->time_delta_ms));
    } else if (auto* r = std::get_if<td::ResizeNote>(&drag)) {
        if (r->new_end_ms != r->end_at_press_ms) push_action(actions, Action::of(ActionTag::ResizeNote).with_v1(r->new_end_ms).with_text(r->note_id));
    } else if (auto* q = std::get_if<td::Marquee>(&drag)) {
        const Rect box = span_rect(q->anchor, q->corner);
        // Without the modifier the set starts empty, so a marquee that touches no note clears the
        // selection.
        NoteIdSet sel = q->additive ? view.selection : NoteIdSet{};
        for (const BassNote& n : view.session.notes)
            if (rects_touch(timeline_note_rect(l, n), box)) sel.insert(n.id);
        push_action(actions, Action::of(ActionTag::SelectNote).with_ids(std::move(sel)));
    }
}

// Several steps return early so that one input does not act twice. The cursor starts from hover,
// and a running drag may replace it.
ViewCursor timeline_pointer(const PointerInput& in, const TimelineLayout& l, const FrameView& view, TimelineInteraction& st,
                            ActionList& actions) {
    const Session& s = view.session;
    const double step = session_grid_step(s);
    ViewCursor cursor = ViewCursor::Unchanged;
    // A drag with no cursor of its own must not wipe out the one chosen by hover.
    const auto drag_cursor = [&](ViewCursor c) {
        if (c != ViewCursor::Unchanged) cursor = c;
    };

    // 1-2: hover.
    st.hovered_note.reset();
    if (in.hovered && in.hover) {
        const Vec2 h = *in.hover;
        const NoteHit hit = hit_test_timeline_note(l, h.x, h.y, s.notes, view.note_reach);
        if (hit) {
            st.hovered_note = hit.note->id;
            cursor = hit.part == NoteHitPart::Handle ? ViewCursor::ResizeHorizontal : ViewCursor::Grab;
        } else if (rect_has(l.nav, h)) {
            cursor = ViewCursor::Grab;
        } else if (rect_has(l.bar, h) || rect_has(l.wave, h) || rect_has(l.chord, h) ||
                   (rect_has(l.gutter, h) && h.y >= l.notes.min.y)) {
            cursor = ViewCursor::PointingHand;
        }
    }

    // 3: secondary click or long touch.
    if ((in.clicked_secondary || in.long_touched) && in.interact) {
        const Vec2 p = *in.interact;
        // The loop region is tested before the notes, so a hit on it clears the loop and opens no
        // menu.
        if (s.loop_region && hit_loop_region(l, *s.loop_region, p.x, p.y)) {
            st.context_menu_note.reset();
            push_action(actions, Action::of(ActionTag::LoopClear));
            return cursor;
        }
        if (const NoteHit hit = hit_test_timeline_note(l, p.x, p.y, s.notes, view.note_reach)) {
            // A note that is already selected leaves the selection alone, so a group survives
            // opening the menu on one of its members.
            if (!view.selection.contains(hit.note->id)) push_action(actions, Action::of(ActionTag::SelectNote).with_ids({hit.note->id}));
            st.context_menu_note = hit.note->id;
            st.context_menu_anchor = p;
            st.context_menu_keys = false;
            return cursor;
        }
        st.context_menu_note.reset();
    }

    // 4: pan with the middle or secondary button.
    if (in.drag_started && (in.middle_down || in.secondary_down)) {
        st.context_menu_note.reset();
        // Prefers the press position, so the distance covered before the drag was recognised still
        // counts.
        const std::optional<Vec2> at = in.press_origin ? in.press_origin : in.interact;
        if (at) st.drag = td::Pan{at->x, s.scroll_ms};
    }

    // 5: a whole press-and-release in one frame.
    if (in.gesture) {
        begin_timeline_drag(in, in.gesture->first.x, in.gesture->first.y, l, view, st, actions);
        drag_cursor(update_timeline_drag(in.gesture->second.x, in.gesture->second.y, l, view, st, step, actions));
        end_timeline_drag(l, view, st, actions);
        return cursor;
    }

    // 6: double-click.
    if (in.clicked_primary && in.double_clicked && in.interact) {
        // Runs ahead of the single-click step. A double-click that neither clears the loop nor
        // lands on empty lane space falls through and is treated as a click.
        const Vec2 p = *in.interact;
        if (s.loop_region && rect_has(l.bar, p) && hit_loop_region(l, *s.loop_region, p.x, p.y)) {
            push_action(actions, Action::of(ActionTag::LoopClear));
            return cursor;
        }
        if (rect_has(l.notes, p) && !hit_test_timeline_note(l, p.x, p.y, s.notes, view.note_reach)) {
            const std::uint64_t row = timeline_row_at(l, p.y);
            std::uint64_t t = timeline_x_to_ms(l, p.x);
            if (snapping(s, step)) t = snap_time_to_grid(s, t, step);
            // New notes last one grid step but no less than 180 ms: a step of 125 gives 180, a
            // step of 500 gives 500.
            const std::uint64_t duration = std::max<std::uint64_t>(round_ms(step), 180);
            push_action(actions, Action::of(ActionTag::AddNote).with_v1(row).with_v2(t).with_v3(duration));
            return cursor;
        }
    }

    // 7-9: primary drags.
    if (in.drag_started && in.primary_down && in.press_origin)
        begin_timeline_drag(in, in.press_origin->x, in.press_origin->y, l, view, st, actions);
    // The frame that ends the drag is updated too, so the release position counts. This has to
    // come before end_timeline_drag, which commits the stored values and resets the drag.
    if (((in.dragged && (in.primary_down || in.middle_down || in.secondary_down)) || in.drag_stopped) && in.interact)
        drag_cursor(update_timeline_drag(in.interact->x, in.interact->y, l, view, st, step, actions));
    if (in.drag_stopped) end_timeline_drag(l, view, st, actions);

    // 10: primary click.
    if (in.clicked_primary) {
        st.context_menu_note.reset();
        if (!in.interact) return cursor;
        const Vec2 p = *in.interact;
        if (rect_has(l.gutter, p) && p.y >= l.notes.min.y) {
            // Clicking beside a string plays it open, at a fixed velocity of 108.
            const std::uint64_t row = std::min(timeline_row_at(l, p.y), l.string_count - 1);
            push_action(actions, Action::of(ActionTag::AuditionNote).with_a(108).with_b(0).with_u32(static_cast<std::uint32_t>(timeline_open_string_pitch(s, row))));
            return cursor;
        }
        if (rect_has(l.nav, p)) {
            push_action(actions, Action::of(ActionTag::SetViewStart).with_v1(nav_x_to_start(l, p.x - nav_window_rect(l).width() / 2)));
            return cursor;
        }
        if (s.loop_region) {
            // Has to come before the seek test below, or a close button lying over the bar would
            // seek instead of clearing the loop.
            if (auto close = loop_close_button_rect(l, *s.loop_region); close && rect_has(*close, p)) {
                push_action(actions, Action::of(ActionTag::LoopClear));
                return cursor;
            }
        }
        if (rect_has(l.bar, p) || rect_has(l.wave, p)) {
            push_action(actions, Action::of(ActionTag::Seek).with_v1(timeline_x_to_ms(l, p.x)));
            return cursor;
        }
        if (rect_has(l.chord, p)) {
            const std::uint64_t t = timeline_x_to_ms(l, p.x);
            // Both ends are inclusive and the first match wins, so a click at exactly 2000 between
            // chords 0–2000 and 2000–4000 seeks to 0. The target is the chord's start, not the
            // time clicked.
            for (const ChordLabel& c : chord_labels(s, l.duration_ms))
                if (c.start_ms <= t && t <= c.end_ms) {
                    push_action(actions, Action::of(ActionTag::Seek).with_v1(c.start_ms));
                    break;
                }
            return cursor;
        }
        if (const NoteHit hit = hit_test_timeline_note(l, p.x, p.y, s.notes, view.note_reach)) {
            NoteIdSet sel;
            if (in.shift_or_command) {
                sel = view.selection;
                // erase returns how many ids it removed, so this toggles the note: 0 means it was
                // not selected and is added.
                if (!sel.erase(hit.note->id)) sel.insert(hit.note->id);
            } else {
                sel = {hit.note->id};
            }
            push_action(actions, Action::of(ActionTag::SelectNote).with_ids(std::move(sel)));
            push_audition(actions, *hit.note);
            return cursor;
        }
        if (rect_has(l.notes, p)) push_action(actions, Action::of(ActionTag::ClearSelection));
    }
    return cursor;
}

// Reduces a frame's scroll events to one result, with zoom taking precedence when both kinds
// occur. Input is dropped while a button is held or let go, so the wheel cannot disturb a drag or
// a click.
WheelResult wheel_zoom_input(const PointerInput& in, float line_step, float /*response_height*/) {
    if (in.any_button_down || in.any_button_released) return std::monostate{};
    float factor = 1, scroll = 0;
    // Each line of scroll multiplies the zoom by 1.18, so two lines give about 1.39. The limit of
    // 12 lines applies to each event, not to the total.
    const auto zoom_by = [&](float dy) { factor *= std::pow(1.18f, clamp_or_low(dy / line_step, -12.0f, 12.0f)); };
    for (const Vec2 d : in.scrolls) {
        // The command modifier forces zoom and shift forces scroll. With neither, the larger axis
        // decides, and a tie zooms.
        if (in.command) zoom_by(d.y);
        else if (in.shift) scroll += d.x + d.y;
        else if (std::abs(d.x) > std::abs(d.y)) scroll += d.x;
        else zoom_by(d.y);
    }
    if (factor != 1) return WheelZoom{factor};
    if (scroll != 0) return WheelScroll{scroll};
    return std::monostate{};
}

WheelResult hover_zoom_factor(const PointerInput& in, float response_height) {
    // Later passes report nothing, so the same scroll events are not applied twice.
    if (!in.first_pass || !in.hovered) return std::monostate{};
    return wheel_zoom_input(in, std::max(line_scroll_speed, 1.0f), response_height);
}

// Applies a wheel result to the view, and sends nothing when the change would have no effect.
void timeline_wheel(const WheelResult& wheel, const PointerInput& in, const TimelineLayout& l, const Session& s,
                    ActionList& actions) {
    const double width = std::max(static_cast<double>(l.lanes.width()), 1.0);
    const std::int64_t max_start = to_i64(l.duration_ms - l.window_ms);
    if (const auto* sc = std::get_if<WheelScroll>(&wheel)) {
        // The sign makes a positive amount move the view earlier: 50 units over a lane 1000 wide
        // showing 10000 ms give -800 ms.
        const double moved = static_cast<double>(sc->amount) * static_cast<double>(l.window_ms) / width * -1.6;
        const std::int64_t v = clamp_i64(to_i64(s.scroll_ms) + round_signed_ms(moved), 0, max_start);
        if (static_cast<std::uint64_t>(v) != s.scroll_ms) push_action(actions, Action::of(ActionTag::SetViewStart).with_v1(static_cast<std::uint64_t>(v)));
    } else if (const auto* zm = std::get_if<WheelZoom>(&wheel)) {
        const float zoom = std::isnan(s.zoom) ? 1.0f : s.zoom;
        const float z = clamp_or_low(zm->factor * zoom, 1.0f, 48.0f);
        // Ignores tiny changes, so zooming further at either limit leaves the view still.
        if (std::abs(z - zoom) <= 0.005f) return;
        // The zoom holds on to the time under the pointer, or the middle of the lanes when the
        // pointer is elsewhere.
        const float ax = in.hovered && in.hover ? in.hover->x : (l.lanes.min.x + l.lanes.max.x) / 2;
        push_action(actions, Action::of(ActionTag::SetZoom).with_f32(z));
        // The layout still describes the old window because the zoom is only queued, so the new
        // length is worked out here, never under 400 ms.
        const std::uint64_t w2 = std::max<std::uint64_t>(round_ms(static_cast<double>(l.duration_ms) / z), 400);
        const double frac = std::clamp(static_cast<double>(ax - l.lanes.min.x) / width, 0.0, 1.0);
        const std::uint64_t anchor =
            std::min(add_ms(l.view_start_ms, round_ms(static_cast<double>(l.window_ms) * frac)), l.duration_ms);
        // Puts the anchor at the same fraction of the new window. Going from zoom 1 to 2 in a song
        // of 60000 ms with the pointer a quarter of the way in, the anchor is 15000, the new
        // window 30000 and the start 7500.
        const std::uint64_t start = sub_ms(anchor, round_ms(static_cast<double>(w2) * frac));
        // The cap stops the new window from running past the end of the song.
        push_action(actions, Action::of(ActionTag::SetViewStart).with_v1(std::min(start, sub_ms(l.duration_ms, w2))));
    }
}

}  // namespace murrel_quindle::views
