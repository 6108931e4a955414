/*
 * Works out which bars a timeline view covers, their width and the stride between them, and turns
 * bar positions into times and times into x positions.
 */
#include "murrel-quindle/views/timeline/beat_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace murrel_quindle::views {
namespace {

// Bar indices stay far inside i64 so that index arithmetic never wraps.
constexpr double max_bar_index = 1e15;

// NaN is caught first: clamp would let it through, and casting it to an integer is undefined.
std::int64_t bar_index(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(v, -max_bar_index, max_bar_index));
}

}  // namespace

double BeatGrid::time_in_bar(std::int64_t k, double offset_ms) const {
    return std::round(origin_ms + static_cast<double>(k) * bar_ms + offset_ms);
}

double grid_bpm(std::optional<float> tempo) {
    // A tempo of exactly 20 also falls back to 120, while 400 is cut to 300 below.
    if (!tempo || !std::isfinite(*tempo) || !(*tempo > 20.0f)) return 120.0;
    return std::min(static_cast<double>(*tempo), 300.0);
}

BeatGrid beat_grid(std::optional<float> tempo, const TimelineViewport& vp, float width, std::uint64_t origin_ms) {
    BeatGrid g;
    g.bpm = grid_bpm(tempo);
    g.beat_ms = 60000.0 / g.bpm;
    g.bar_ms = 4.0 * g.beat_ms;
    g.origin_ms = static_cast<double>(origin_ms);
    const double view_end = static_cast<double>(std::min(add_ms(vp.view_start_ms, vp.window_ms), vp.duration_ms));
    g.first = bar_index(std::floor((static_cast<double>(vp.view_start_ms) - g.origin_ms) / g.bar_ms));
    g.last = bar_index(std::ceil((view_end - g.origin_ms) / g.bar_ms)) + 1;
    // At 120 bpm from origin 0, a view of 3000 to 11000 ms gives first 1, last 7, count 6. The
    // test keeps the unsigned count from wrapping when the view starts well past the end.
    const std::uint64_t count = g.last > g.first ? static_cast<std::uint64_t>(g.last - g.first) : 0;
    g.bar_px = width / static_cast<float>(std::max<std::uint64_t>(count, 1));
    g.stride = count / max_grid_bars + 1;
    return g;
}

float grid_time_to_x(double t, const TimelineViewport& vp, float x0, float x1) noexcept {
    const double rel = t - static_cast<double>(vp.view_start_ms);
    // A zero window counts as 1 ms, which avoids dividing by zero.
    const double w = static_cast<double>(std::max<std::uint64_t>(vp.window_ms, 1));
    return static_cast<float>(static_cast<double>(x0) + rel / w * static_cast<double>(x1 - x0));
}

}  // namespace murrel_quindle::views
