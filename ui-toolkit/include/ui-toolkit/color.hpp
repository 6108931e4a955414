#pragma once

#include <cstdint>

namespace ui_toolkit {

// An 8-bit sRGB colour with premultiplied alpha: every colour of the toolkit and the kit,
// in painting as in arithmetic.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;

    // Opaque.
    static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
    // From straight (not premultiplied) channels; each premultiplied channel rounds half away from zero.
    static Color32 from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    // Already premultiplied channels as they are.
    static constexpr Color32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        return {r, g, b, a};
    }
    static constexpr Color32 transparent() { return {0, 0, 0, 0}; }
    static constexpr Color32 white() { return {255, 255, 255, 255}; }
    static constexpr Color32 black() { return {0, 0, 0, 255}; }

    // Straight channels {r, g, b, a}, for renderers that blend unmultiplied.
    void to_unmultiplied(std::uint8_t out[4]) const;
    // All four channels times k in gamma space (a cheap fade), rounded half away from zero.
    Color32 gamma_multiply(float k) const;
    // All four channels times k in linear light.
    Color32 linear_multiply(float k) const;
    bool is_transparent() const { return a == 0 && r == 0 && g == 0 && b == 0; }
    friend constexpr bool operator==(Color32, Color32) = default;
};

// sRGB transfer: 8-bit gamma value to linear light in [0, 1], and back with rounding.
float srgb_to_linear(std::uint8_t value);
std::uint8_t linear_to_srgb(float linear);

}  // namespace ui_toolkit
