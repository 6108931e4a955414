#pragma once

#include <cstdint>
#include <optional>

#include "murrel-quindle/views/timeline/viewport.hpp"

// The bars of 4/4 over the visible span, shared by the timeline and the piano roll.
namespace murrel_quindle::views {

// Lines drawn per frame at most: a frame stays cheap whatever tempo and zoom say.
inline constexpr std::uint64_t max_grid_bars = 512;

struct BeatGrid {
    double bpm = 120;
    double beat_ms = 500;
    double bar_ms = 2000;
    std::uint64_t first = 0, last = 0;  // bars, both drawn
    std::uint64_t stride = 1;           // every stride-th bar when the span holds too many
    float bar_px = 0;
};

// The tempo when present, finite and above 20, clamped to 300; else 120.
double grid_bpm(std::optional<float> tempo);
BeatGrid beat_grid(std::optional<float> tempo, const TimelineViewport& vp, float width);

}  // namespace murrel_quindle::views
