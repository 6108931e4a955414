#pragma once

#include <variant>

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/timeline/notes.hpp"

// Pointer gestures, wheel and pinch of the timeline canvas; each becomes actions.
namespace murrel_quindle::views {

// Open-string MIDI pitch of a row for the session's tuning.
std::int32_t timeline_open_string_pitch(const Session& session, std::uint64_t row);

// Per-frame pointer handling; returns the cursor it asks for.
ViewCursor timeline_pointer(const PointerInput& in, const TimelineLayout& layout, const FrameView& view,
                            TimelineInteraction& st, ActionList& actions);
void begin_timeline_drag(const PointerInput& in, float x, float y, const TimelineLayout& layout, const FrameView& view,
                         TimelineInteraction& st, ActionList& actions);
ViewCursor update_timeline_drag(float x, float y, const TimelineLayout& layout, const FrameView& view,
                                TimelineInteraction& st, double grid_step, ActionList& actions);
void end_timeline_drag(const TimelineLayout& layout, const FrameView& view, TimelineInteraction& st, ActionList& actions);

// The wheel: zoom by a factor or scroll by points.
struct WheelZoom {
    float factor = 1;
};
struct WheelScroll {
    float amount = 0;
};
using WheelResult = std::variant<std::monostate, WheelZoom, WheelScroll>;
WheelResult wheel_zoom_input(const PointerInput& in, float line_step, float response_height);
// None unless this is the first pass and the widget is hovered.
WheelResult hover_zoom_factor(const PointerInput& in, float response_height);
// Step 4 of the canvas: applies the wheel result to zoom and view start.
void timeline_wheel(const WheelResult& wheel, const PointerInput& in, const TimelineLayout& layout, const Session& session,
                    ActionList& actions);

// Snapping helper: round(round(v / step) * step).
double snap_to_step(double value, double step);
// The grid step in ms; snapping only when the session snaps and the step is finite and positive.
double session_grid_step(const Session& session);
bool snapping(const Session& session, double step);
// A time moved to the nearest grid line, the lines counted from the session's grid origin;
// never before 0.
std::uint64_t snap_time_to_grid(const Session& session, std::uint64_t t, double step);

}  // namespace murrel_quindle::views
