#pragma once

#include <algorithm>
#include <cstdint>

#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/views/timeline/viewport.hpp"
#include "ui-toolkit/geometry.hpp"

// Geometry of the timeline canvas: gutter, the five lanes and the string rows.
namespace murrel_quindle::views {

using ui_toolkit::Rect;
using ui_toolkit::Vec2;

inline constexpr float timeline_gutter_width = 54;

struct LaneHeights {
    float bar, wave, chord, nav;
    friend bool operator==(LaneHeights, LaneHeights) = default;
};
// By canvas height: compact below 195, a 40-point WAVE below 240, 64 from there.
LaneHeights timeline_lane_heights(float canvas_height);

struct TimelineLayout {
    Rect rect{}, gutter{}, lanes{}, bar{}, wave{}, chord{}, notes{}, nav{};
    std::uint64_t string_count = 4;
    std::uint64_t duration_ms = 1000, view_start_ms = 0, window_ms = 1000;

    TimelineViewport viewport() const { return {duration_ms, window_ms, view_start_ms}; }
    // Height of one string row: the note area shared out, never under 11.
    float row_height() const;
    float row_center(std::uint64_t row) const;
    // The middle of what the keyboard focus ring leaves of the bar lane: where the bar
    // numbers, their times and the lane's caption sit.
    float bar_text_center() const;
};

// `extent`, when given, is session_extent(session).
TimelineLayout timeline_layout(Rect rect, const Session& session, const SessionExtent* extent = nullptr);

float timeline_time_to_x(const TimelineLayout& layout, std::uint64_t t);
std::uint64_t timeline_x_to_ms(const TimelineLayout& layout, float x);
// String row under a height: 0 above the note area, the last row below it.
std::uint64_t timeline_row_at(const TimelineLayout& layout, float y);
bool timeline_note_visible(const TimelineLayout& layout, std::uint64_t start, std::uint64_t end);

// The NAV lane's window marker and the view start that puts its left edge at x.
Rect nav_window_rect(const TimelineLayout& layout);
std::uint64_t nav_x_to_start(const TimelineLayout& layout, float x);

// Bounds-inclusive containment (the toolkit's Rect::contains excludes the far edges).
inline bool rect_has(const Rect& r, Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }
inline bool rects_touch(const Rect& a, const Rect& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}
// The rectangle spanned by two corners.
inline Rect span_rect(Vec2 a, Vec2 b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

}  // namespace murrel_quindle::views
