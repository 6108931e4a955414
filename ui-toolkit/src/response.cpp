/*
 * Folds one widget response into another, so that several parts can be treated as one: the
 * rectangles unite and a flag is set if either had it.
 */
#include "ui-toolkit/response.hpp"

namespace ui_toolkit {

Response& Response::merge(const Response& o) {
    rect = rect.union_with(o.rect);
    hovered |= o.hovered;
    contains_pointer |= o.contains_pointer;
    is_pointer_button_down_on |= o.is_pointer_button_down_on;
    for (std::size_t i = 0; i < clicked_by.size(); ++i) clicked_by[i] = clicked_by[i] || o.clicked_by[i];
    double_clicked |= o.double_clicked;
    drag_started |= o.drag_started;
    dragged |= o.dragged;
    drag_stopped |= o.drag_stopped;
    // Movements add up: (3, 0) and (0, 2) give (3, 2).
    drag_delta = drag_delta + o.drag_delta;
    changed |= o.changed;
    has_focus |= o.has_focus;
    focus_visible |= o.focus_visible;
    gained_focus |= o.gained_focus;
    lost_focus |= o.lost_focus;
    return *this;
}

}  // namespace ui_toolkit
