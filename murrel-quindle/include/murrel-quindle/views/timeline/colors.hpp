#pragma once

#include <cstdint>
#include <string>

#include "ui-toolkit/color.hpp"

// Colours and texts that several views share: strings, velocities and times.
namespace murrel_quindle::views {

using ui_toolkit::Color32;

// Lane colour of a string (0 is the highest); the light variant is the dark one darkened.
Color32 string_lane_color(std::uint64_t string, bool dark);
// Four stops from soft to loud; ghost notes take the first.
Color32 velocity_color(std::uint8_t velocity, bool ghost, bool dark);
// "mm:ss.t" with integer division throughout (75300 ms is "01:15.3").
std::string format_time_tenths(std::uint64_t ms);

// Gamma multiply: the four stored bytes times f, +0.5, truncated and clamped.
Color32 gamma_mul(Color32 c, float f);
// Linear multiply: the four channels times f in linear light.
Color32 linear_mul(Color32 c, float f);
// White and black at an alpha, premultiplied.
constexpr Color32 white_a(std::uint8_t a) { return Color32::premultiplied(a, a, a, a); }
constexpr Color32 black_a(std::uint8_t a) { return Color32::premultiplied(0, 0, 0, a); }
constexpr Color32 hex(std::uint32_t rgb) {
    return Color32::rgb(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
}
// Luma of the stored bytes: 0.299 r + 0.587 g + 0.114 b.
float luma(Color32 c);

}  // namespace murrel_quindle::views
