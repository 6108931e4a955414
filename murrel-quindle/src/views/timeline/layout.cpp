/*
 * Splits the timeline's rectangle into a label gutter and stacked lanes, and converts between
 * times, string rows and screen positions. timeline_layout has to run first, as its result carries
 * the lane rects, string count and viewport times that the other functions read. The nav functions
 * share nav_span, so drawing the window and turning a position back into a start time use the same
 * track.
 */
#include "murrel-quindle/views/timeline/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "murrel-quindle/views/canvas_focus.hpp"

namespace murrel_quindle::views {

using murrel_quindle_engine::domain::note::BassTuning;

// The negated test sends a NaN height to the smallest set too. At 195 the fixed lanes take 105,
// which leaves 90 for the notes.
LaneHeights timeline_lane_heights(float h) {
    if (!(h >= 195)) return {16, 24, 18, 12};
    if (h < 240) return {24, 40, 26, 15};
    return {24, 64, 26, 15};
}

TimelineLayout timeline_layout(Rect rect, const Session& session, const SessionExtent* extent) {
    TimelineLayout l;
    const LaneHeights lh = timeline_lane_heights(rect.max.y - rect.min.y);
    l.rect = rect;
    l.gutter = {rect.min, {rect.min.x + timeline_gutter_width, rect.max.y}};
    l.lanes = {{rect.min.x + timeline_gutter_width, rect.min.y}, rect.max};
    l.bar = {{l.lanes.min.x, rect.min.y}, {l.lanes.max.x, rect.min.y + lh.bar}};
    l.wave = {{l.lanes.min.x, l.bar.max.y}, {l.lanes.max.x, l.bar.max.y + lh.wave}};
    l.chord = {{l.lanes.min.x, l.wave.max.y}, {l.lanes.max.x, l.wave.max.y + lh.chord}};
    const float nav_top = rect.max.y - lh.nav;
    // The notes get what is left, but at least 4: at height 200 the chord lane ends at 90 and the
    // nav starts at 185, so they get 95.
    const float notes_bottom = std::isnan(nav_top) ? l.chord.max.y + 4 : std::max(l.chord.max.y + 4, nav_top);
    l.notes = {{l.lanes.min.x, l.chord.max.y}, {rect.max.x, notes_bottom}};
    l.nav = {{l.lanes.min.x, notes_bottom}, rect.max};
    // Stays above 0, which row_height's division and the string_count - 1 clamps rely on.
    l.string_count = session.tuning == BassTuning::FiveString ? 5 : 4;
    const TimelineViewport vp =
        timeline_viewport(session, extent ? std::optional<std::uint64_t>(extent->end_ms) : std::nullopt);
    l.duration_ms = vp.duration_ms;
    l.view_start_ms = vp.view_start_ms;
    l.window_ms = vp.window_ms;
    return l;
}

float TimelineLayout::row_height() const {
    return std::max((notes.max.y - notes.min.y) / static_cast<float>(string_count), 11.0f);
}

float TimelineLayout::row_center(std::uint64_t row) const {
    return notes.min.y + (static_cast<float>(row) + 0.5f) * row_height();
}

float TimelineLayout::bar_text_center() const { return (rect.min.y + canvas_focus_reach + bar.max.y) / 2; }

float timeline_time_to_x(const TimelineLayout& l, std::uint64_t t) {
    return time_to_x(t, l.viewport(), l.lanes.min.x, l.lanes.max.x);
}

std::uint64_t timeline_x_to_ms(const TimelineLayout& l, float x) {
    return x_to_time(x, l.viewport(), l.lanes.min.x, l.lanes.max.x);
}

std::uint64_t timeline_row_at(const TimelineLayout& l, float y) {
    if (!(y > l.notes.min.y)) return 0;
    const float f = std::floor((y - l.notes.min.y) / l.row_height());
    // Converting a float of 2^64 or more to uint64_t is undefined, so huge values are capped
    // before the cast.
    const std::uint64_t r = f >= 1.8e19f ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(f);
    return std::min(r, l.string_count - 1);
}

bool timeline_note_visible(const TimelineLayout& l, std::uint64_t start, std::uint64_t end) {
    return span_visible(start, end, l.viewport());
}

namespace {
struct NavSpan {
    float left, iw, w, p;
};
NavSpan nav_span(const TimelineLayout& l) {
    NavSpan s;
    s.left = l.nav.min.x + 3;
    s.iw = std::max(l.nav.max.x - 3 - s.left, 1.0f);
    const float mw = std::min(s.iw, 32.0f);
    // A share of the scrollable time, so 1 is flush right: a 20 s window starting at 40 s of 100 s
    // gives 40 / 80 = 0.5. The test also keeps the unsigned difference from wrapping.
    s.p = l.duration_ms > l.window_ms
              ? std::min(static_cast<float>(static_cast<double>(l.view_start_ms) /
                                            static_cast<double>(l.duration_ms - l.window_ms)),
                         1.0f)
              : 0.0f;
    const float share = std::min(static_cast<float>(static_cast<double>(l.window_ms) /
                                                    static_cast<double>(std::max<std::uint64_t>(l.duration_ms, 1))),
                                 1.0f);
    s.w = std::min(s.iw, std::max(mw, share * s.iw));
    return s;
}
}  // namespace

Rect nav_window_rect(const TimelineLayout& l) {
    const NavSpan s = nav_span(l);
    const float x0 = s.left + (s.iw - s.w) * s.p;
    return {{x0, l.nav.min.y + 2.5f}, {x0 + s.w, l.nav.max.y - 2.5f}};
}

std::uint64_t nav_x_to_start(const TimelineLayout& l, float x) {
    if (l.window_ms >= l.duration_ms) return 0;
    const NavSpan s = nav_span(l);
    // Inverse of nav_window_rect, with x as the window's left edge. The floor of 1 avoids dividing
    // by 0 when the window fills the track.
    float f = (x - s.left) / std::max(s.iw - s.w, 1.0f);
    f = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    return round_ms(static_cast<double>(l.duration_ms - l.window_ms) * f);
}

}  // namespace murrel_quindle::views
