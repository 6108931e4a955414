#include "ui-toolkit/color.hpp"

#include <algorithm>
#include <cmath>

namespace ui_toolkit {
namespace {

std::uint8_t round_channel(float v) {
    // Half away from zero; channels are never negative here.
    return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
}

}  // namespace

Color32 Color32::from_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 255) return {r, g, b, 255};
    const float k = a / 255.0f;
    return {round_channel(r * k), round_channel(g * k), round_channel(b * k), a};
}

void Color32::to_unmultiplied(std::uint8_t out[4]) const {
    out[3] = a;
    if (a == 255 || a == 0) {
        out[0] = a == 0 ? 0 : r;
        out[1] = a == 0 ? 0 : g;
        out[2] = a == 0 ? 0 : b;
        return;
    }
    const float k = 255.0f / a;
    out[0] = round_channel(r * k);
    out[1] = round_channel(g * k);
    out[2] = round_channel(b * k);
}

Color32 Color32::gamma_multiply(float k) const {
    k = std::clamp(k, 0.0f, 1.0f);
    return {round_channel(r * k), round_channel(g * k), round_channel(b * k), round_channel(a * k)};
}

float srgb_to_linear(std::uint8_t value) {
    const float c = value / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t linear_to_srgb(float linear) {
    const float l = std::clamp(linear, 0.0f, 1.0f);
    const float c = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
    return round_channel(c * 255.0f);
}

Color32 Color32::linear_multiply(float k) const {
    // Premultiplied sRGB channels are read as linear premultiplied (colour channels through
    // the transfer curve, alpha as it is), scaled in all four components, and converted back.
    const float lr = srgb_to_linear(r) * k, lg = srgb_to_linear(g) * k, lb = srgb_to_linear(b) * k;
    const float la = std::clamp(a / 255.0f * k, 0.0f, 1.0f);
    return {linear_to_srgb(lr), linear_to_srgb(lg), linear_to_srgb(lb), round_channel(la * 255.0f)};
}

}  // namespace ui_toolkit
