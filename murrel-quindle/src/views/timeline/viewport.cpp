/*
 * Works out which slice of the timeline is on screen and converts between milliseconds and
 * horizontal pixels. timeline_viewport derives a duration, a window length and a start from the
 * session, and the other functions take that viewport as given. It keeps the window no longer than
 * the duration and the start no later than duration minus window, so the unsigned subtraction in
 * follow_playhead_view_start cannot wrap. The small arithmetic helpers saturate for the same
 * reason.
 */
#include "murrel-quindle/views/timeline/viewport.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace murrel_quindle::views {

std::uint64_t round_ms(double value) noexcept {
    // The negated test also catches NaN, which would make the cast below undefined.
    if (!(value > 0)) return 0;
    const double r = std::round(value);
    // As a double this literal rounds up to 2^64, so whatever passes the test fits the cast.
    if (r >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

std::int64_t round_signed_ms(double value) noexcept {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::uint64_t add_ms(std::uint64_t a, std::uint64_t b) noexcept {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
std::uint64_t sub_ms(std::uint64_t a, std::uint64_t b) noexcept { return a > b ? a - b : 0; }

TimelineViewport timeline_viewport(const Session& session, std::optional<std::uint64_t> end_ms) {
    TimelineViewport vp;
    vp.duration_ms = std::max<std::uint64_t>(end_ms ? *end_ms : session_end_ms(session), 1000);
    // NaN compares false both ways, so it falls to the lower bound.
    const float zoom = session.zoom;
    const float z = zoom > 48.0f ? 48.0f : (zoom >= 1.0f ? zoom : 1.0f);
    const std::uint64_t w = round_ms(static_cast<double>(vp.duration_ms) / static_cast<double>(z));
    // The duration is at least 1000, so the 400 ms floor still fits inside it. 10000 ms at zoom 48
    // gives 208, raised to 400; 60000 ms gives 1250.
    vp.window_ms = w < 400 ? 400 : std::min(w, vp.duration_ms);
    vp.view_start_ms = std::min(session.scroll_ms, vp.duration_ms - vp.window_ms);
    return vp;
}

std::optional<std::uint64_t> follow_playhead_view_start(const TimelineViewport& vp, std::uint64_t playhead_ms) {
    // The view stays put while the playhead is within its first seven eighths. With a window of
    // 8000 starting at 0 the limit is 7000, so a playhead at 7500 moves the start to 5500, a
    // quarter window behind it, unless the end of the timeline caps it.
    const std::uint64_t late = sub_ms(add_ms(vp.view_start_ms, vp.window_ms), vp.window_ms / 8);
    if (playhead_ms >= vp.view_start_ms && playhead_ms <= late) return std::nullopt;
    return std::min(sub_ms(playhead_ms, vp.window_ms / 4), vp.duration_ms - vp.window_ms);
}

float time_to_x(std::uint64_t t, const TimelineViewport& vp, float x0, float x1) noexcept {
    // Converting before subtracting lets times left of the view come out negative instead of
    // wrapping. The result is not clamped to x0..x1.
    const double rel = static_cast<double>(t) - static_cast<double>(vp.view_start_ms);
    const double w = static_cast<double>(std::max<std::uint64_t>(vp.window_ms, 1));
    return static_cast<float>(static_cast<double>(x0) + rel / w * static_cast<double>(x1 - x0));
}

std::uint64_t x_to_time(float x, const TimelineViewport& vp, float x0, float x1) noexcept {
    float f = (x - x0) / std::max(x1 - x0, 1.0f);
    // NaN has to be tested first, because clamp would pass it through.
    f = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    const std::uint64_t t = add_ms(vp.view_start_ms, round_ms(static_cast<double>(vp.window_ms) * f));
    return std::min(t, vp.duration_ms);
}

bool span_visible(std::uint64_t start, std::uint64_t end, const TimelineViewport& vp) noexcept {
    const std::uint64_t view_end = std::min(add_ms(vp.view_start_ms, vp.window_ms), vp.duration_ms);
    // Both comparisons are inclusive, so a span that only touches an edge of the view counts as
    // visible.
    return end >= vp.view_start_ms && start <= view_end;
}

}  // namespace murrel_quindle::views
