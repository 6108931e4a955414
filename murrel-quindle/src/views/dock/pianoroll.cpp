/*
 * Runs the piano roll canvas, turning wheel and pointer input into queued actions and then
 * painting the result. The panel function sizes the area, builds one layout and passes it to the
 * wheel handler, the pointer handler and the painter. The session is only read here; hover, drag
 * and velocity state persist between frames in the view block. A press in the note area becomes a
 * move or a marquee held in roll_drag, and its outcome is queued when the drag ends. While no such
 * drag is held, the pointer handler serves the ruler, keys, velocity lane and plain clicks.
 */
#include "murrel-quindle/views/dock/pianoroll.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "murrel-quindle/state/roll_hits.hpp"
#include "murrel-quindle/views/canvas_focus.hpp"
#include "murrel-quindle/views/dock/rollpaint.hpp"
#include "murrel-quindle/views/timeline/context_menu.hpp"
#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/views/timeline/notes.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

namespace rd = roll_drag;

namespace {

// Saturates instead of wrapping to a negative number, so the signed arithmetic on times below
// starts from a value that is at least zero.
std::int64_t to_i64(std::uint64_t v) {
    return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
}
// With crossed bounds the lower one wins, because max is applied last; std::clamp would be
// undefined there.
std::int64_t clamp_i64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::max(lo, std::min(v, hi)); }

bool in_keys(const RollLayout& l, Vec2 p) {
    // The keyboard rectangle runs the full height of the roll, so the vertical test removes the
    // corners beside the ruler and the velocity lane.
    return rect_has(l.keyboard, p) && l.notes.min.y <= p.y && p.y < l.velocity_lane.min.y;
}

Vec2 clamp_into(const Rect& r, Vec2 p) { return {std::clamp(p.x, r.min.x, r.max.x), std::clamp(p.y, r.min.y, r.max.y)}; }

void end_roll_drag(const RollLayout& l, const FrameView& view, ViewBlock& st, ActionList& actions) {
    // Taking the drag out and leaving None in one step means the drag is over whichever branch
    // runs, and the same drag cannot be committed twice.
    RollDrag drag = std::exchange(st.roll_drag, rd::None{});
    if (auto* m = std::get_if<rd::Move>(&drag)) {
        // A move that ended where it began queues nothing. The action carries only the two deltas,
        // not the note ids.
        if (m->pitch_delta != 0 || m->time_delta_ms != 0) push_action(actions, Action::of(ActionTag::MoveNotes).with_i32(m->pitch_delta).with_v1_i64(m->time_delta_ms));
    } else if (auto* q = std::get_if<rd::Marquee>(&drag)) {
        // An extending marquee starts from the current selection and adds to it. Otherwise it
        // starts empty, so a marquee that touches no note queues an empty selection.
        NoteIdSet sel = q->extend ? view.selection : NoteIdSet{};
        state::collect_notes_in_rect(view.session.notes, l, span_rect(q->start, q->current), sel);
        push_action(actions, Action::of(ActionTag::SelectNote).with_ids(std::move(sel)));
    }
}

}  // namespace

// Finds the note under a point in two passes, an exact one and then a forgiving one, and returns a
// pointer into the caller's notes or null. The pointer is good only as long as that storage is.
const BassNote* hit_test_roll_note(const RollLayout& l, float x, float y, std::span<const BassNote> notes,
                                   std::span<const std::uint64_t> reach) {
    const Vec2 p{x, y};
    const TimelineViewport vp = l.viewport();
    const NoteWindow w =
        note_window(notes, reach, vp.view_start_ms, std::min(add_ms(vp.view_start_ms, vp.window_ms), vp.duration_ms));
    // Narrowing the span limits both passes to notes near the visible time window; the elements
    // are still the caller's, not copies.
    notes = notes.subspan(w.first, w.last - w.first);
    // Walking backwards lets the later of two overlapping notes win.
    for (std::size_t i = notes.size(); i-- > 0;) {
        if (!roll_note_visible(l, notes[i])) continue;
        if (rect_has(roll_note_rect(l, notes[i]), p)) return &notes[i];
    }
    const BassNote* best = nullptr;
    float best_d = std::numeric_limits<float>::infinity();
    for (const BassNote& n : notes) {
        if (!roll_note_visible(l, n)) continue;
        const Rect r = roll_note_rect(l, n);
        // A near miss counts within 3 pixels sideways and 2 vertically, which makes thin notes
        // easier to grab. Exact hits have already returned, so this margin cannot steal a click
        // from a neighbour.
        const Rect grown{{r.min.x - 3, r.min.y - 2}, {r.max.x + 3, r.max.y + 2}};
        if (!rect_has(grown, p)) continue;
        const float d = rect_distance_sq(r, p);
        // Distance is measured to the ungrown rectangle, and the equality keeps the later note on
        // a tie, matching the first pass.
        if (d <= best_d) {
            best_d = d;
            best = &n;
        }
    }
    return best;
}

void piano_roll_wheel(const WheelResult& wheel, const RollLayout& l, const Session& s, ActionList& actions) {
    if (const auto* z = std::get_if<WheelZoom>(&wheel)) {
        const float zoom = std::isnan(s.zoom) ? 1.0f : s.zoom;
        const float v = z->factor * zoom;
        // Zoom stays between 1 and 48. NaN is caught before the clamp because clamp would pass it
        // through.
        push_action(actions, Action::of(ActionTag::SetZoom).with_f32(std::isnan(v) ? 1.0f : std::clamp(v, 1.0f, 48.0f)));
    } else if (const auto* sc = std::get_if<WheelScroll>(&wheel)) {
        const double w = std::max(static_cast<double>(l.notes.width()), 1.0);
        // Converts the wheel amount to time through the milliseconds per pixel: an 8000 ms window
        // over 800 pixels is 10 ms each, so an amount of 50 moves the view by -800 ms. The width
        // floor of 1 avoids dividing by zero.
        const double moved = static_cast<double>(sc->amount) * (static_cast<double>(l.window_ms) / w) * -1.6;
        const std::int64_t v = clamp_i64(to_i64(s.scroll_ms) + round_signed_ms(moved), 0, to_i64(l.duration_ms - l.window_ms));
        push_action(actions, Action::of(ActionTag::SetViewStart).with_v1(static_cast<std::uint64_t>(v)));
    }
}

ViewCursor piano_roll(const PointerInput& in, const RollLayout& l, const FrameView& view, ViewBlock& block, ActionList& actions) {
    const Session& s = view.session;
    ViewBlock& st = block;
    ViewCursor cursor = ViewCursor::Unchanged;

    // 1-2: hover.
    st.roll_hover_kind = 0;
    if (in.hovered && in.hover) {
        const Vec2 h = *in.hover;
        if (rect_has(l.ruler, h)) {
            cursor = ViewCursor::PointingHand;
        } else if (in_keys(l, h)) {
            st.roll_hover_kind = 1;
            st.roll_hover_pitch = roll_pitch_at_y(l, h.y);
            cursor = ViewCursor::PointingHand;
        } else if (rect_has(l.velocity_lane, h)) {
            cursor = ViewCursor::ResizeVertical;
        } else if (rect_has(l.notes, h)) {
            // Uses the same hit test as presses and clicks, so the grab cursor appears exactly
            // where a press would pick up a note.
            cursor = hit_test_roll_note(l, h.x, h.y, s.notes, view.note_reach) ? ViewCursor::Grab : ViewCursor::Crosshair;
        }
    }

    // 3: pan with the secondary or middle button.
    if (in.dragged && (in.secondary_down || in.middle_down)) {
        const double w = std::max(static_cast<double>(l.notes.width()), 1.0);
        // The sign is negative so that the content follows the pointer: dragging 100 pixels right
        // at 10 ms per pixel starts the view 1000 ms earlier.
        const double moved = -static_cast<double>(in.pointer_delta.x) * static_cast<double>(l.window_ms) / w;
        const std::int64_t v = clamp_i64(to_i64(s.scroll_ms) + round_signed_ms(moved), 0, to_i64(l.duration_ms - l.window_ms));
        push_action(actions, Action::of(ActionTag::SetViewStart).with_v1(static_cast<std::uint64_t>(v)));
        // Returning here keeps a pan from also starting a drag, seeking or changing the selection
        // in the same frame.
        return ViewCursor::Grabbing;
    }

    // 4: a drag begins at a press in the note area.
    std::optional<Vec2> press;
    // A gesture carries both its press and its end point, so it can start, update and finish a
    // drag within this one call. Otherwise the drag is anchored at the press origin, since the
    // pointer may have left the note by the time a drag is recognised.
    if (in.gesture) press = in.gesture->first;
    else if (in.drag_started && in.primary_down) press = in.press_origin;
    if (press && rect_has(l.notes, *press)) {
        if (const BassNote* hit = hit_test_roll_note(l, press->x, press->y, s.notes, view.note_reach)) {
            NoteIdSet ids;
            // Grabbing a selected note drags the whole selection; grabbing an unselected one first
            // makes it the only selected note.
            if (view.selection.contains(hit->id)) {
                ids = view.selection;
            } else {
                ids = {hit->id};
                push_action(actions, Action::of(ActionTag::SelectNote).with_ids(ids));
            }
            // The span must be computed before the ids are moved into the drag on the next line,
            // which leaves the local set unspecified.
            auto span = dragged_span(s.notes, ids, [](const BassNote& n) { return static_cast<std::int64_t>(n.pitch); });
            st.roll_drag = rd::Move{0, *press, std::move(ids), 0, span};
        } else {
            st.roll_drag = rd::Marquee{in.shift_or_command, *press, *press};
        }
    }

    const double step = session_grid_step(s);
    if (!roll_dragging(st.roll_drag)) {
        // 5a: a velocity drag lasts while the button is held and no dialog interrupts it.
        const bool dialog = block.startup_open || block.settings_open || block.about_open || block.export_open ||
                            block.shortcuts_open || block.pending_confirm != PendingConfirm::None;
        // On the frame a click is released this clears the note, but the press handling below
        // picks it again, so a plain click still sets a velocity.
        if (!(in.primary_down && !dialog)) st.velocity_drag_note.reset();
        if (!in.interact) return cursor;
        const Vec2 p = *in.interact;
        const bool primary_drag = in.dragged && in.primary_down;
        const bool primary_start = in.drag_started && in.primary_down;
        if (rect_has(l.ruler, p)) {
            if (in.clicked_primary || primary_drag) push_action(actions, Action::of(ActionTag::Seek).with_v1(roll_x_to_ms(l, p.x)));
            return cursor;
        }
        if (primary_start || in.clicked_primary) {
            // The lane and the note are chosen from where the button went down, not from where the
            // pointer is now.
            const Vec2 origin = in.press_origin ? *in.press_origin : p;
            if (rect_has(l.velocity_lane, origin)) {
                const auto hit = state::nearest_note_at(s.notes, l, origin.x);
                st.velocity_drag_note = hit ? std::optional<std::string>(hit->note->id) : std::nullopt;
            }
        }
        // Once a note is held, the pointer's height sets its velocity even when the pointer has
        // left the lane or passed over other notes.
        if (st.velocity_drag_note) {
            const std::string id = *st.velocity_drag_note;
            if (!view.selection.contains(id)) push_action(actions, Action::of(ActionTag::SelectNote).with_ids({id}));
            const float lane_h = l.velocity_lane.height();
            // Full scale is 6 pixels below the lane's top and zero is 4 above its bottom. In a 60
            // pixel lane, a pointer 29 pixels above the bottom gives 25 / 50 = 0.5, and 16 + 55.5
            // rounds to velocity 72.
            const float f = std::clamp((l.velocity_lane.max.y - 4 - p.y) / std::max(lane_h - 10, 8.0f), 0.0f, 1.0f);
            const long v = std::clamp(std::lround(16 + 111 * (std::isnan(f) ? 0.0f : f)), 16L, 127L);
            // The b flag is 1 for the press or click that begins the change and 0 for the drag
            // frames after it.
            push_action(actions, Action::of(ActionTag::SetVelocity).with_a(static_cast<std::uint8_t>(v)).with_b((primary_start || in.clicked_primary) ? 1 : 0).with_text(id));
            if (!in.primary_down) st.velocity_drag_note.reset();
            return cursor;
        }
        if (in.clicked_primary && in.double_clicked && rect_has(l.notes, p)) {
            // Double-clicking an existing note adds nothing, and returning here also skips the
            // single-click branch, so the second click does not toggle the note again.
            if (hit_test_roll_note(l, p.x, p.y, s.notes, view.note_reach)) return cursor;
            std::uint64_t t = roll_x_to_ms(l, p.x);
            if (snapping(s, step)) t = snap_time_to_grid(s, t, step);
            // The new note is one grid step long but at least 160 ms: a 125 ms step gives 160, a
            // 500 ms step gives 500.
            push_action(actions, Action::of(ActionTag::AddNoteAtPitch).with_i32(roll_pitch_at_y(l, p.y)).with_v1(t).with_v2(std::max<std::uint64_t>(round_ms(step), 160)));
            return cursor;
        }
        if (in.clicked_primary) {
            if (in_keys(l, p)) {
                // The floor of 0 keeps a negative pitch from wrapping to a huge unsigned number.
                push_action(actions, Action::of(ActionTag::AuditionNote).with_a(108).with_b(0).with_u32(static_cast<std::uint32_t>(std::max(roll_pitch_at_y(l, p.y), 0))));
            } else if (rect_has(l.notes, p)) {
                if (const BassNote* hit = hit_test_roll_note(l, p.x, p.y, s.notes, view.note_reach)) {
                    NoteIdSet sel = in.shift_or_command ? view.selection : NoteIdSet{};
                    // erase returns 0 when the id was absent, so with the modifier held this
                    // toggles the note. Without it the set starts empty and the note always ends
                    // up as the sole selection.
                    if (!sel.erase(hit->id)) sel.insert(hit->id);
                    push_action(actions, Action::of(ActionTag::SelectNote).with_ids(std::move(sel)));
                    push_action(actions, Action::of(ActionTag::AuditionNote).with_a(hit->velocity).with_b(static_cast<std::uint8_t>(hit->technique)).with_u32(static_cast<std::uint32_t>(std::max(hit->pitch, 0))));
                } else {
                    push_action(actions, Action::of(ActionTag::ClearSelection));
                    push_action(actions, Action::of(ActionTag::Seek).with_v1(roll_x_to_ms(l, p.x)));
                }
            }
        }
        return cursor;
    }

    // 6: the drag in progress.
    std::optional<Vec2> current;
    // A live pointer is clamped to the note area, so pulling past an edge holds the drag at that
    // edge. With neither source, the last deltas stand.
    if (in.gesture) current = in.gesture->second;
    else if (in.interact) current = clamp_into(l.notes, *in.interact);
    if (current) {
        if (auto* m = std::get_if<rd::Move>(&st.roll_drag)) {
            cursor = ViewCursor::Grabbing;
            // Both deltas are measured from the original press, not from the previous frame, so
            // rounding errors do not build up.
            std::int64_t dt = to_i64(roll_x_to_ms(l, current->x)) - to_i64(roll_x_to_ms(l, m->press.x));
            // The shift is snapped rather than a note's start, which keeps the spacing between the
            // dragged notes.
            if (snapping(s, step)) dt = round_signed_ms(snap_to_step(static_cast<double>(dt), step));
            std::int64_t dp = static_cast<std::int64_t>(roll_pitch_at_y(l, current->y)) - roll_pitch_at_y(l, m->press.y);
            const auto range = murrel_quindle_engine::domain::note::tuning_pitch_range(s.tuning);
            // Every moved note stays within the song and the tuning's range.
            if (m->span) {
                // Clamping after snapping lets the song's edges win over the grid. Notes spanning
                // 1000 to 3000 ms in a 10000 ms song may shift from -1000 to 7000 ms.
                dt = clamp_i64(dt, -to_i64(m->span->first_start),
                               std::max<std::int64_t>(to_i64(l.duration_ms) - to_i64(m->span->last_end), 0));
                // Including 0 in the bounds lets notes already outside the range stay where they
                // are instead of being forced to jump.
                dp = clamp_i64(dp, std::min<std::int64_t>(range.lowest - m->span->low, 0),
                               std::max<std::int64_t>(range.highest - m->span->high, 0));
            }
            m->time_delta_ms = dt;
            m->pitch_delta = static_cast<std::int32_t>(dp);
        } else if (auto* q = std::get_if<rd::Marquee>(&st.roll_drag)) {
            q->current = *current;
        }
    }
    // The final position was stored just above, so it is part of what gets committed. If the
    // button is up without a release being reported, the drag is dropped and nothing is queued.
    if (in.gesture || (in.drag_stopped && in.primary_released)) end_roll_drag(l, view, st, actions);
    else if (!in.primary_down) st.roll_drag = rd::None{};
    return cursor;
}

void piano_roll_panel(ui_toolkit::Ui& ui, const FrameView& view, ViewBlock& block, ActionList& actions) {
    const zelo_kit::theme::Palette palette = zelo_kit::theme::current_theme(ui);
    const Vec2 avail = ui.available_size();
    const Vec2 size{std::max(avail.x, 280.0f), std::max(avail.y, 160.0f)};
    const ui_toolkit::Response r = ui.allocate_exact_size(size, ui_toolkit::Sense::click_and_drag(), ui.make_id(piano_roll_id));
    // The stored rectangle is only the part inside the clip, while the layout below uses the full
    // one.
    block.roll_rect = r.rect.intersect(ui.clip_rect());
    ui.painter().rect_filled(r.rect, {}, palette.panel);
    // A named region, so assistive tools and scripted tests find the canvas.
    ui.ctx().access_node(r.id, [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::group;
        n.label = view_text(view.locale, "roll.access_name");
    }, r.access_parent);
    describe_canvas_selection(ui, r, view);
    keep_canvas_keys(ui, r);
    const RollLayout layout = piano_roll_layout(r.rect, view.session, view.extent);
    // The note menu is the timeline's; from here it opens under the note as the roll shows it.
    open_note_menu_from_keys(ui, r, view, block.timeline, [&](const BassNote& n) -> std::optional<Rect> {
        if (!roll_note_visible(layout, n)) return std::nullopt;
        return roll_note_rect(layout, n);
    });
    const PointerInput in = read_pointer_input(ui, r, block.roll_gesture_tracker, view.first_pass);
    piano_roll_wheel(hover_zoom_factor(in, r.rect.height()), layout, view.session, actions);
    // Must run before painting, since the painter reads the hover and drag state this call updates
    // in the block.
    apply_cursor(ui.ctx(), piano_roll(in, layout, view, block, actions));
    // A roll scrolled wholly out of the clip skips painting only; its input and accessibility node
    // have been handled by now.
    if (ui.clip_rect().intersect(r.rect).is_positive()) {
        paint_piano_roll(ui.painter(), layout, view, block, palette);
        paint_canvas_focus(ui, r, palette);
    }
}

}  // namespace murrel_quindle::views
