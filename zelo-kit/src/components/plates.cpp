/*
 * Paints display plates with an optional caption pill, the full-screen scrim, and slider thumbs.
 * Everything is immediate drawing with no state kept here: colours come from the dark flag plus an
 * accent or palette, and shapes are added from back to front, so the order of calls decides what
 * covers what. The thumb's position is clamped by a separate function that callers can also use to
 * find where it will be drawn.
 */
#include "zelo-kit/components/plates.hpp"

#include <algorithm>

#include "kit_layout.hpp"
#include "zelo-kit/components/dialog_widgets.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"

namespace zelo_kit::components {

using primitives::CornerRadius;
using primitives::mix_color;
using ui_toolkit::Rounding;
using ui_toolkit::Vec2;

namespace {
Color32 rgba(Color32 c, std::uint8_t a) { return primitives::with_alpha(c, a); }
Color32 hex(std::uint32_t v, std::uint8_t a) {
    // The narrowing casts keep the low eight bits of each shift, so 0x1C202A splits into 28, 32
    // and 42.
    return Color32::from_unmultiplied(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), a);
}
}  // namespace

void paint_display_plate(const Painter& p, Rect rect, std::uint8_t radius, bool dark, Color32 accent, std::string_view caption) {
    p.rect_filled(rect, Rounding::same(radius), dark ? hex(0x0B0D12, 172) : hex(0xF2F5FA, 188));
    // The accent tint is translucent and fades from the first alpha to the second, so the base
    // fill below shows through.
    primitives::paint_gradient_rect(p, rect, CornerRadius::same(radius), rgba(accent, dark ? 28 : 20), rgba(accent, dark ? 8 : 6));
    primitives::stroke_rect_inside(p, rect, Rounding::same(radius), 1, rgba(accent, dark ? 110 : 130));
    primitives::paint_top_highlight(p, rect, CornerRadius::same(radius),
                                    dark ? Color32::premultiplied(26, 26, 26, 26) : Color32::premultiplied(120, 120, 120, 120));
    // Without a caption the plate is finished here, and no pill or shadow is added.
    if (caption.empty()) return;
    const auto g = primitives::layout_text(p, caption, detail::proportional(15));
    // Padding is 20 on each side and 11 above and below: a 100 by 18 text gets a 140 by 40 pill
    // centred on the plate.
    const Vec2 size = g->size + Vec2{40, 22};
    const Rect pill = Rect::from_min_size(rect.center() - size * 0.5f, size);
    p.add(ui_toolkit::ShadowShape{pill, Rounding::same(12), dark ? 44.0f : 36.0f, 0, {0, dark ? 18.0f : 14.0f},
                                  Color32::from_unmultiplied(0, 0, 0, dark ? 168 : 36)});
    p.rect_filled(pill, Rounding::same(12), dark ? hex(0x1C202A, 242) : Color32::from_unmultiplied(255, 255, 255, 248));
    primitives::stroke_rect_inside(p, pill, Rounding::same(12), 1, rgba(accent, dark ? 125 : 145));
    primitives::paint_top_highlight(p, pill, CornerRadius::same(12),
                                    dark ? Color32::premultiplied(24, 24, 24, 24) : Color32::premultiplied(150, 150, 150, 150));
    primitives::paint_galley(p, g, pill.center() - g->size * 0.5f, dark ? hex(0xECF0F8, 255) : hex(0x181C24, 255));
}

void paint_screen_scrim(ui_toolkit::Context& ctx, ui_toolkit::Ui& ui, bool dark, float fade) {
    const Rect screen = ctx.input([](ui_toolkit::InputState& in) { return in.screen_rect(); });
    // The clip is set to the whole screen because the ui's own painter may be limited to a smaller
    // area.
    paint_scrim_rect(ui.painter().with_clip(screen), screen, 0, dark, fade);
}

float slider_thumb_center(Rect track, float x) {
    const float lo = track.min.x + 9, hi = track.max.x - 9;
    // Keeps the 18 wide thumb inside the track: on a track from 0 to 200, x = 3 gives 9 and x =
    // 195 gives 191. On a track narrower than 18, hi falls below lo; raising it to lo keeps the
    // bounds valid for std::clamp, and the thumb sits at lo.
    return std::clamp(x, lo, std::max(lo, hi));
}

// Draws the thumb around the clamped x, not the raw one. The response only picks colours, with
// dragged taking precedence over hovered for the outline and centre line.
void paint_slider_thumb(const Painter& p, const theme::Palette& pal, Rect track, float cy, float x, const ui_toolkit::Response& r) {
    const bool dark = pal.dark != 0;
    const float cx = slider_thumb_center(track, x);
    const Rect thumb{{cx - 9, cy - 8.5f}, {cx + 9, cy + 8.5f}};
    const bool dragged = r.dragged, hovered = r.hovered;
    // The condition groups as (hovered || dragged), so either state gives the stronger 0.85 mix in
    // dark mode. Light mode keeps the plain surface colour.
    const Color32 fill = dark ? mix_color(pal.surface, pal.hover, hovered || dragged ? 0.85f : 0.55f) : pal.surface;
    const Color32 outline = dragged ? pal.accent : hovered ? pal.accent.linear_multiply(0.82f) : mix_color(fill, pal.border, 0.8f);
    p.add(ui_toolkit::ShadowShape{thumb, Rounding::same(3), dark ? 4.0f : 3.0f, 0, {0, 1},
                                  Color32::premultiplied(0, 0, 0, dark ? 64 : 13)});
    // Both gradient ends are the same colour, which makes this a flat fill.
    primitives::paint_gradient_rect(p, thumb, CornerRadius::same(3), fill, fill);
    p.rect_filled({{cx - 3.5f, cy - 7}, {cx + 3.5f, cy + 7}}, Rounding::same(2), Color32::from_unmultiplied(0, 0, 0, dark ? 52 : 18));
    const Color32 ridge = dark ? Color32::premultiplied(26, 26, 26, 26) : Color32::from_unmultiplied(0, 0, 0, 28);
    // The two ridges stand 5 either side of the centre, just outside the 7 wide groove and inside
    // the thumb's half width of 9.
    p.line({cx - 5, cy - 5.5f}, {cx - 5, cy + 5.5f}, {1, ridge});
    p.line({cx + 5, cy - 5.5f}, {cx + 5, cy + 5.5f}, {1, ridge});
    primitives::paint_top_highlight(p, thumb, CornerRadius::same(3),
                                    dark ? Color32::premultiplied(28, 28, 28, 28) : Color32::premultiplied(120, 120, 120, 120));
    // The outline goes over the fill and highlight so that neither dulls the drag or hover colour.
    primitives::stroke_rect_inside(p, thumb, Rounding::same(3), 1, outline);
    const Color32 centre = dragged   ? pal.accent
                           : hovered ? (dark ? mix_color(pal.accent, Color32::white(), 0.35f) : pal.accent)
                                     : (dark ? hex(0xF5F8FC, 235) : pal.text);
    // Drawn last, on top of the groove, and half a unit shorter than it at each end.
    p.line({cx, cy - 6.5f}, {cx, cy + 6.5f}, {1.8f, centre});
}

}  // namespace zelo_kit::components
