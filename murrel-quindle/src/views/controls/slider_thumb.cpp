/*
 * Paints the slider's thumb in one pass, back to front: shadow, filled body, inner border and
 * three grip lines. The colours come from the palette and depend on hover, drag and focus; nothing
 * is kept between calls and no input is read here.
 */
#include "views/controls/slider_thumb.hpp"

#include <algorithm>

#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"

namespace murrel_quindle::views {

void paint_slider_thumb(const ui_toolkit::Painter& p, const zelo_kit::theme::Palette& pal, ui_toolkit::Rect band,
                        float cy, float x, const ui_toolkit::Response& r, bool dragging) {
    using zelo_kit::primitives::mix_color;
    const float half_w = 9, half_h = 8.5f;
    // The upper bound is never let below the lower one, as std::clamp needs ordered bounds. A band
    // from 0 to 10 gives max(1, 9) = 9, so the thumb's centre stays at 9.
    const float cx = std::clamp(x, band.min.x + half_w, std::max(band.max.x - half_w, band.min.x + half_w));
    const ui_toolkit::Rect body{{cx - half_w, cy - half_h}, {cx + half_w, cy + half_h}};
    const bool dark = pal.dark != 0;
    p.shadow(body, ui_toolkit::Rounding::same(5), 4, ui_toolkit::Color32::premultiplied(0, 0, 0, dark ? 90 : 40), {0, 1});
    const auto fill = dark ? mix_color(pal.surface, pal.text, r.hovered || dragging ? 0.16f : 0.08f)
                           : (r.hovered || dragging ? mix_color(pal.surface, pal.accent_soft, 0.5f) : pal.surface);
    const auto edge = dragging || r.has_focus ? pal.accent : mix_color(pal.border, pal.text, r.hovered ? 0.3f : 0.1f);
    p.rect_filled(body, ui_toolkit::Rounding::same(5), fill);
    zelo_kit::primitives::stroke_rect_inside(p, body, ui_toolkit::Rounding::same(5), 1, edge);
    const auto grip = dragging ? pal.accent : pal.text_muted;
    for (float dx : {-2.5f, 0.0f, 2.5f})
        p.line({cx + dx, cy - 3.5f}, {cx + dx, cy + 3.5f}, {1, grip});
}

}  // namespace murrel_quindle::views
