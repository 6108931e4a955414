/*
 * Lays out a single line of text, then paints it at an anchored position or just reports its
 * width. Both functions use the same layout call, so a measured width agrees with the painted one
 * for equal text and font.
 */
#include "murrel-quindle/views/paint_text.hpp"

#include "ui-toolkit/context.hpp"
#include "zelo-kit/primitives/text.hpp"

namespace murrel_quindle::views {

ui_toolkit::text::FontId mono(float size) { return {size, ui_toolkit::text::FontFamily::monospace()}; }
ui_toolkit::text::FontId prop(float size) { return {size, ui_toolkit::text::FontFamily::proportional()}; }

float paint_text(const ui_toolkit::Painter& p, ui_toolkit::Vec2 at, TextAnchor anchor, std::string_view text,
                 const ui_toolkit::text::FontId& font, ui_toolkit::Color32 color) {
    auto g = zelo_kit::primitives::layout_single_line(p.ctx(), text, font);
    if (!g) return 0;
    // The size is copied before g is moved into the painter, because the return value still needs
    // it.
    const ui_toolkit::Vec2 size = g->size;
    ui_toolkit::Vec2 pos{at.x, at.y - size.y / 2};
    // With at.x = 100 and a width of 40, Center starts at 80, RightCenter at 60 and other anchors
    // at 100.
    if (anchor == TextAnchor::Center) pos.x -= size.x / 2;
    if (anchor == TextAnchor::RightCenter) pos.x -= size.x;
    p.galley(pos, std::move(g), color);
    return size.x;
}

float measure_text(ui_toolkit::Context& ctx, std::string_view text, const ui_toolkit::text::FontId& font) {
    auto g = zelo_kit::primitives::layout_single_line(ctx, text, font);
    return g ? g->size.x : 0.0f;
}

}  // namespace murrel_quindle::views
