#include "zelo-kit/primitives/color.hpp"

#include <algorithm>
#include <cmath>

namespace zelo_kit::primitives {

std::uint8_t round_channel(float v) {
    if (!(v > 0)) return 0;  // NaN too
    return static_cast<std::uint8_t>(std::min(std::round(v), 255.0f));
}

namespace {

float lerp(std::uint8_t a, std::uint8_t b, float t) { return a * (1 - t) + b * t; }

}  // namespace

// Both inputs are premultiplied, so a channel-wise mix is already premultiplied: converting
// it "from unmultiplied" again would darken every translucent result.
Color32 mix_color(Color32 a, Color32 b, float t) {
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    const std::uint8_t alpha = round_channel(lerp(a.a, b.a, t));
    if (alpha == 0) return Color32::transparent();
    return Color32::premultiplied(std::min(round_channel(lerp(a.r, b.r, t)), alpha),
                                  std::min(round_channel(lerp(a.g, b.g, t)), alpha),
                                  std::min(round_channel(lerp(a.b, b.b, t)), alpha), alpha);
}

Color32 shade_color(Color32 c, std::uint8_t toward, float t) {
    if (c.a == 0) return Color32::transparent();
    // The target is white or black at the colour's own alpha, so the result stays premultiplied.
    const std::uint8_t target = toward == 0 ? c.a : 0;
    return Color32::premultiplied(std::min(round_channel(lerp(c.r, target, t)), c.a),
                                  std::min(round_channel(lerp(c.g, target, t)), c.a),
                                  std::min(round_channel(lerp(c.b, target, t)), c.a), c.a);
}

Color32 mix_opaque(Color32 a, Color32 b, float t) {
    return Color32::rgb(round_channel(lerp(a.r, b.r, t)), round_channel(lerp(a.g, b.g, t)),
                        round_channel(lerp(a.b, b.b, t)));
}

}  // namespace zelo_kit::primitives
