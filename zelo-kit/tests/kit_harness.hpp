#pragma once

#include <functional>
#include <vector>

#include "ui-toolkit/context.hpp"

namespace zelo_kit::testing {

using namespace ui_toolkit;

inline ContextOptions bare() {
    ContextOptions o;
    o.load_system_fonts = false;
    return o;
}

// Runs fn inside one pass of a frame at the time, with the events.
inline FrameOutput in_pass(Context& ctx, double time, std::vector<Event> events, const std::function<void(Context&)>& fn) {
    RawInput raw;
    raw.time = time;
    raw.events = std::move(events);
    return ctx.run(std::move(raw), fn);
}

inline Event press(Key k, Modifiers m = {}) { return Event(std::in_place_type<KeyEvent>, k, true, false, m); }
inline constexpr Modifiers ctrl{false, true, false, true};
inline constexpr Modifiers shift{false, false, true, false};

}  // namespace zelo_kit::testing
