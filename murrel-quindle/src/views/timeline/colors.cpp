/*
 * Supplies the timeline's colour arithmetic, its string and velocity palettes, and a time
 * formatter, all as functions without shared state.
 */
#include "murrel-quindle/views/timeline/colors.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zelo-kit/primitives/color.hpp"

namespace murrel_quindle::views {

Color32 gamma_mul(Color32 c, float f) {
    const auto scale = [f](std::uint8_t v) {
        const float s = static_cast<float>(v) * f + 0.5f;
        return static_cast<std::uint8_t>(std::clamp(std::isnan(s) ? 0.0f : std::trunc(s), 0.0f, 255.0f));
    };
    return Color32::premultiplied(scale(c.r), scale(c.g), scale(c.b), scale(c.a));
}

Color32 linear_mul(Color32 c, float f) { return c.linear_multiply(f); }

float luma(Color32 c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

Color32 string_lane_color(std::uint64_t string, bool dark) {
    static constexpr std::uint32_t lanes[5] = {0x2DD4BF, 0x60A5FA, 0xF59E0B, 0xF472B6, 0xA78BFA};
    // Strings past the fifth share the last colour.
    const Color32 c = hex(lanes[std::min<std::uint64_t>(string, 4)]);
    if (dark) return c;
    return Color32::rgb(static_cast<std::uint8_t>(c.r * 0.72f), static_cast<std::uint8_t>(c.g * 0.70f),
                        static_cast<std::uint8_t>(c.b * 0.74f));
}

Color32 velocity_color(std::uint8_t velocity, bool ghost, bool dark) {
    static constexpr std::uint32_t dark_stops[4] = {0x5684F8, 0x12DAAE, 0xF8C222, 0xF63A60};
    static constexpr std::uint32_t light_stops[4] = {0x385ECE, 0x0A9C80, 0xD08C06, 0xD62048};
    const std::uint32_t* stops = dark ? dark_stops : light_stops;
    if (ghost) return hex(stops[0]);
    const int v = std::clamp<int>(velocity, 1, 127);
    // Velocities up to 34 sit on the first stop and those from 124 on the last; 79 gives 1.5,
    // halfway between the second and third.
    const float t = std::clamp((static_cast<float>(v) - 34.0f) / 90.0f, 0.0f, 1.0f) * 3.0f;
    // At t = 3 the cap keeps i + 1 inside the table, and the mix weight becomes 1.
    const int i = std::min(static_cast<int>(std::floor(t)), 2);
    return zelo_kit::primitives::mix_color(hex(stops[i]), hex(stops[i + 1]), t - static_cast<float>(i));
}

// Digits are cut, not rounded, and minutes run on past 59: 83456 ms reads 01:23.4.
std::string format_time_tenths(std::uint64_t ms) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02llu:%02llu.%llu", static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>((ms / 1000) % 60), static_cast<unsigned long long>((ms / 100) % 10));
    return buf;
}

}  // namespace murrel_quindle::views
