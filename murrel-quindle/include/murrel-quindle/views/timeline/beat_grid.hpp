#pragma once

#include <cstdint>
#include <optional>

#include "murrel-quindle/views/timeline/viewport.hpp"

// The bars of 4/4 over the visible span, shared by the timeline and the piano roll. Bars are
// counted from the session's grid origin: bar index 0 (bar 1) begins there, negative indices
// are the lead-in before it.
namespace murrel_quindle::views {

// Lines drawn per frame at most: a frame stays cheap whatever tempo and zoom say.
inline constexpr std::uint64_t max_grid_bars = 512;

struct BeatGrid {
    double bpm = 120;
    double beat_ms = 500;
    double bar_ms = 2000;
    double origin_ms = 0;                // where bar index 0 begins
    std::int64_t first = 0, last = 0;    // bar indices, both drawn
    std::uint64_t stride = 1;            // every stride-th bar when the span holds too many
    float bar_px = 0;

    // The whole millisecond of a point `offset_ms` into bar k; negative in a lead-in before 0 ms.
    double time_in_bar(std::int64_t k, double offset_ms = 0) const;
    std::int64_t bar_number(std::int64_t k) const { return k + 1; }
};

// The tempo when present, finite and above 20, clamped to 300; else 120.
double grid_bpm(std::optional<float> tempo);
BeatGrid beat_grid(std::optional<float> tempo, const TimelineViewport& vp, float width, std::uint64_t origin_ms = 0);
// As time_to_x, for a whole millisecond that may lie before 0.
float grid_time_to_x(double t, const TimelineViewport& vp, float x0, float x1) noexcept;

}  // namespace murrel_quindle::views
