/*
 * Builds the input that tests feed to a context: one frame's time, events and screen, gestures as
 * lists of events, and options that turn off the loading of system fonts.
 */
#pragma once

#include <vector>

#include "ui-toolkit/area.hpp"
#include "ui-toolkit/context.hpp"

namespace ui_toolkit::testing {

// Input of one frame at a time, with a screen of 800 x 600 points.
inline RawInput at(double time, std::vector<Event> events = {}) {
    RawInput raw;
    raw.time = time;
    raw.events = std::move(events);
    raw.screen_rect = {{0, 0}, {800, 600}};
    return raw;
}

// The pointer moves to the point before the press, and press and release share one list, so
// passing it to at() puts a whole click into a single frame.
inline std::vector<Event> click(Vec2 p) {
    std::vector<Event> e;
    e.push_back(PointerMovedEvent{p});
    e.push_back(PointerButtonEvent{p, PointerButton::primary, true, {}});
    e.push_back(PointerButtonEvent{p, PointerButton::primary, false, {}});
    return e;
}

inline std::vector<Event> key(Key k, Modifiers m = {}) {
    std::vector<Event> e;
    e.emplace_back(std::in_place_type<KeyEvent>, k, true, false, m);
    e.emplace_back(std::in_place_type<KeyEvent>, k, false, false, m);
    return e;
}

inline ContextOptions no_system_fonts() {
    ContextOptions o;
    o.load_system_fonts = false;
    return o;
}

}  // namespace ui_toolkit::testing
