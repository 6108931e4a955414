#include "murrel-quindle/views/timeline/beat_grid.hpp"

#include <algorithm>
#include <cmath>

namespace murrel_quindle::views {

double grid_bpm(std::optional<float> tempo) {
    if (!tempo || !std::isfinite(*tempo) || !(*tempo > 20.0f)) return 120.0;
    return std::min(static_cast<double>(*tempo), 300.0);
}

BeatGrid beat_grid(std::optional<float> tempo, const TimelineViewport& vp, float width) {
    BeatGrid g;
    g.bpm = grid_bpm(tempo);
    g.beat_ms = 60000.0 / g.bpm;
    g.bar_ms = 4.0 * g.beat_ms;
    const double view_end = static_cast<double>(std::min(add_ms(vp.view_start_ms, vp.window_ms), vp.duration_ms));
    g.first = round_ms(std::floor(static_cast<double>(vp.view_start_ms) / g.bar_ms));
    g.last = add_ms(round_ms(std::ceil(view_end / g.bar_ms)), 1);
    const std::uint64_t count = g.last > g.first ? g.last - g.first : 0;
    g.bar_px = width / static_cast<float>(std::max<std::uint64_t>(count, 1));
    g.stride = count / max_grid_bars + 1;
    return g;
}

}  // namespace murrel_quindle::views
