/*
 * Collects the pointer and modifier state a view needs into one value, and turns a view's cursor
 * request into a toolkit icon. Response flags are copied first, raw input is read in a single
 * ctx.input callback, and the marquee recogniser runs last. The recogniser's state lives in the
 * caller's tracker, so the same tracker has to come back on the next call.
 */
#include "murrel-quindle/views/pointer_input.hpp"

#include <variant>

namespace murrel_quindle::views {

using ui_toolkit::InputState;
using ui_toolkit::PointerButton;

PointerInput read_pointer_input(ui_toolkit::Ui& ui, const ui_toolkit::Response& r, GestureTracker& tracker,
                                bool first_pass) {
    ui_toolkit::Context& ctx = ui.ctx();
    PointerInput in;
    in.hovered = r.hovered;
    in.clicked_primary = r.clicked_by[0];
    in.clicked_secondary = r.clicked_by[1];
    in.double_clicked = r.double_clicked;
    in.drag_started = r.drag_started;
    in.dragged = r.dragged;
    in.drag_stopped = r.drag_stopped;
    in.first_pass = first_pass;
    ctx.input([&](InputState& s) {
        const auto& p = s.pointer();
        in.hover = p.latest;
        in.interact = p.interact;
        in.press_origin = p.press_origin;
        in.primary_down = p.is_down(PointerButton::primary);
        in.secondary_down = p.is_down(PointerButton::secondary);
        in.middle_down = p.is_down(PointerButton::middle);
        for (bool d : p.down) in.any_button_down = in.any_button_down || d;
        // Releases come from the event list, because a press and release that both happened since
        // the last read leave the button simply up.
        for (const auto& e : s.pointer_button_events()) {
            if (!e.pressed) in.any_button_released = true;
            if (e.button == PointerButton::primary && !e.pressed) in.primary_released = true;
        }
        const auto m = s.modifiers();
        in.command = m.command || m.ctrl;
        in.shift = m.shift;
        in.alt = m.alt;
        // Built from the two flags set just above, where ctrl also counts as command.
        in.shift_or_command = in.shift || in.command;
        in.pointer_delta = s.pointer_delta();
        for (const auto& e : s.events())
            if (const auto* w = std::get_if<ui_toolkit::ScrollEvent>(&e)) in.scrolls.push_back(w->delta);
    });
    // The recogniser keeps its own state; its gesture counts on the first pass only.
    zelo_kit::components::MarqueeState kit{tracker.armed, tracker.press.value_or(Vec2{})};
    const auto g = zelo_kit::components::marquee_drag_release(ui, r, kit);
    // The recogniser worked on a local copy, so its state is written back even when no gesture
    // came out or this is a later pass; otherwise the next call would start from old values.
    tracker.armed = kit.armed;
    tracker.press = kit.origin;
    if (g && first_pass) in.gesture = std::make_pair(g->origin, g->release);
    return in;
}

void apply_cursor(ui_toolkit::Context& ctx, ViewCursor cursor) {
    using ui_toolkit::CursorIcon;
    switch (cursor) {
        // Returns without touching the cursor, so one set earlier stays in place.
        case ViewCursor::Unchanged: return;
        case ViewCursor::Default:
        case ViewCursor::Crosshair: ctx.set_cursor(CursorIcon::standard); return;
        case ViewCursor::PointingHand: ctx.set_cursor(CursorIcon::pointing_hand); return;
        case ViewCursor::Grab:
        case ViewCursor::Grabbing: ctx.set_cursor(CursorIcon::move); return;
        case ViewCursor::ResizeHorizontal: ctx.set_cursor(CursorIcon::resize_horizontal); return;
        case ViewCursor::ResizeVertical: ctx.set_cursor(CursorIcon::resize_vertical); return;
    }
}

}  // namespace murrel_quindle::views
