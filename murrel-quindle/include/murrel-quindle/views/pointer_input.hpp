#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/response.hpp"
#include "zelo-kit/components/toolbar.hpp"

// What the timeline and the piano roll read of one pass's pointer input, taken from the
// toolkit once so that their gesture logic is plain data in and actions out.
namespace murrel_quindle::views {

using ui_toolkit::Vec2;

enum class ViewCursor : std::uint8_t { Unchanged, Default, PointingHand, Grab, Grabbing, ResizeHorizontal, ResizeVertical, Crosshair };

struct PointerInput {
    bool hovered = false;
    std::optional<Vec2> hover;          // latest pointer position
    std::optional<Vec2> interact;       // position of the current interaction
    std::optional<Vec2> press_origin;
    bool primary_down = false, secondary_down = false, middle_down = false;
    bool clicked_primary = false, clicked_secondary = false, double_clicked = false, long_touched = false;
    bool drag_started = false, dragged = false, drag_stopped = false;
    bool primary_released = false;      // a primary release in this pass
    Vec2 pointer_delta{};               // movement since the previous frame
    bool shift_or_command = false, alt = false, command = false, shift = false;
    bool any_button_down = false, any_button_released = false;
    std::vector<Vec2> scrolls;          // wheel deltas of the pass in points, in order
    bool first_pass = true;
    // A finished press-and-release the toolkit did not treat as a drag (press, release).
    std::optional<std::pair<Vec2, Vec2>> gesture;
};

// What the kit's press-and-release recogniser keeps for one canvas between frames.
struct GestureTracker {
    std::optional<Vec2> press;
    std::uint64_t press_pass = 0;
    bool armed = false;
};

inline bool rect_contains_inclusive(const ui_toolkit::Rect& r, Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// Reads the pass's pointer input for a widget's response; updates the gesture tracker.
PointerInput read_pointer_input(ui_toolkit::Ui& ui, const ui_toolkit::Response& response, GestureTracker& tracker,
                                bool first_pass);
// Applies a cursor the gesture logic asked for.
void apply_cursor(ui_toolkit::Context& ctx, ViewCursor cursor);

// Points scrolled per wheel line: the shell turns one line into 40 points.
inline constexpr float line_scroll_speed = 40.0f;

}  // namespace murrel_quindle::views
