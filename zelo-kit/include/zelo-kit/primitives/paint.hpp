#pragma once

#include <cstdint>
#include <optional>

#include "ui-toolkit/painter.hpp"
#include "zelo-kit/theme/palette.hpp"

// The painted parts every kit widget shares: fills, shadows, highlight lines, the focus
// ring and a rounded rectangle with a vertical gradient.
namespace zelo_kit::primitives {

using ui_toolkit::Color32;
using ui_toolkit::Painter;
using ui_toolkit::Rect;

// Corner radii in whole pixels: north-west, north-east, south-west, south-east.
struct CornerRadius {
    std::uint8_t nw = 0, ne = 0, sw = 0, se = 0;
    static constexpr CornerRadius same(std::uint8_t r) { return {r, r, r, r}; }
    ui_toolkit::Rounding rounding() const { return {float(nw), float(ne), float(se), float(sw)}; }
};

struct Shadow {
    Color32 color{};
    std::int8_t offset_x = 0, offset_y = 0;
    std::uint8_t blur = 0, spread = 0;
};

void fill_rounded_rect(const Painter& p, Rect rect, std::uint8_t radius, Color32 color);
void paint_soft_shadow(const Painter& p, Rect rect, std::uint8_t radius, Shadow shadow);
// kind: 0 and 4 raised with the strong top highlight, 1 with the light one, 2 and 3 flat,
// anything else raised without highlight.
void paint_control_surface(const Painter& p, Rect rect, std::uint8_t radius, Color32 fill, std::optional<Color32> stroke,
                           const theme::Palette& palette, std::uint8_t kind, bool raised);
void paint_top_highlight(const Painter& p, Rect rect, CornerRadius radius, Color32 color);
void paint_focus_ring(const Painter& p, Rect rect, CornerRadius radius, Color32 color);
void paint_gradient_rect(const Painter& p, Rect rect, CornerRadius radius, Color32 top, Color32 bottom);

// A stroke of the width laid entirely inside the rectangle's edge.
void stroke_rect_inside(const Painter& p, Rect rect, ui_toolkit::Rounding rounding, float width, Color32 color);
// The colour's straight RGB at a new alpha.
Color32 with_alpha(Color32 c, std::uint8_t alpha);

}  // namespace zelo_kit::primitives
