#pragma once

#include <cstdint>

#include "ui-toolkit/color.hpp"

// Colour arithmetic on the toolkit's premultiplied 8-bit colours.
namespace zelo_kit::primitives {

using ui_toolkit::Color32;

// a towards b by t (clamped to [0, 1]), channel by channel on the stored (premultiplied)
// values; the result is stored as it comes out, never premultiplied a second time.
Color32 mix_color(Color32 a, Color32 b, float t);
// c towards white (toward 0) or black (toward 1) by t (not clamped); alpha kept.
Color32 shade_color(Color32 c, std::uint8_t toward, float t);
// The opaque channel mix, t not clamped: what the theme derives its tokens with.
Color32 mix_opaque(Color32 a, Color32 b, float t);

// Rounds half away from zero and clamps to a byte.
std::uint8_t round_channel(float v);

}  // namespace zelo_kit::primitives
