/*
 * Paints a text field's background, border, focus halo, search icon and key hint. The frame must
 * lie behind the text, yet its look depends on focus that may be known only after the field has
 * run; so reserve_field_frame_slot first adds empty shapes, and paint_field_frame later fills them
 * in. Reserve before painting the field's content and paint the frame afterwards. The icon and the
 * hint are added directly at that later point.
 */
#include "zelo-kit/components/field_frame.hpp"

#include <algorithm>
#include <cmath>

#include "control_common.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;
using primitives::mix_color;

// Slots that are not filled later stay NoShape and show nothing, as when a field has no halo.
FieldFrameSlot reserve_field_frame_slot(const Painter& painter) {
    FieldFrameSlot s;
    for (auto& slot : s.slots) slot = painter.add(NoShape{});
    return s;
}

// f is the strength of the focus look, from 0 to 1, and drives the halo, border and icon colour;
// focused itself only decides whether the hint may show.
void paint_field_frame(Ui& ui, Rect rect, std::uint8_t radius, const theme::Palette& palette, bool focused, float f,
                       const FieldFrameSlot& slot, bool show_search_icon, bool has_text, float field_width,
                       std::optional<std::string_view> hint) {
    f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    const bool enabled = ui.enabled();
    const bool dark = palette.dark != 0;
    const Painter p = ui.painter();
    const Color32 body = !enabled ? palette.panel : (dark ? mix_color(palette.background, palette.panel, 0.34f) : palette.surface);
    const Color32 border = mix_color(mix_color(body, palette.border, dark ? 0.45f : 0.55f), palette.accent, f);
    const Rect clip = p.clip_rect();
    std::size_t next = 0;
    // Takes the next reserved slot on each call, so the order of the calls is the order from back
    // to front. Up to four are used (halo, body, lower line, border), and the slot array must hold
    // that many. The clip is given by hand because set_shape goes through the context, not the
    // painter.
    const auto put = [&](Shape s) { p.ctx().set_shape(slot.slots[next++], ClippedShape{clip, std::move(s)}); };
    if (enabled && f > 0.02f) {
        const auto alpha = static_cast<std::uint8_t>(std::clamp(std::round(38 * f), 0.0f, 255.0f));
        if (alpha > 0) {
            const Rect halo = rect.expand(1.5f);
            put(RectShape{halo.expand(1.5f), Rounding::same(radius + 2 + 1.5f), {}, Stroke{3, primitives::with_alpha(border, alpha)}});
        }
    }
    put(RectShape{rect, Rounding::same(radius), body, {}});
    if (dark && enabled)
        put(LineShape{{rect.min.x + radius, rect.max.y - 0.5f}, {rect.max.x - radius, rect.max.y - 0.5f},
                      Stroke{1, Color32::premultiplied(12, 12, 12, 12)}});
    // The border thickens from 1 to 1.5 with f. It is inset by half its width so that its outer
    // edge meets rect: f = 0.5 gives a width of 1.25 and an inset of 0.625.
    const float w = 1.5f * f + (1 - f);
    put(RectShape{rect.expand(-w / 2), Rounding::same(std::max(0.0f, radius - w / 2)), {}, Stroke{w, border}});

    const float cy = rect.center().y;
    if (show_search_icon) {
        const Color32 c = enabled ? mix_color(palette.text_muted, palette.accent_strong, f) : palette.text_muted.gamma_multiply(0.45f);
        icon::paint_icon(icon::Icon::Search, p, Rect::from_min_size({rect.min.x + 15 - 7.25f, cy - 7.25f}, {14.5f, 14.5f}), c);
    }
    if (!focused && !has_text && field_width >= 96 && hint && !hint->empty())
        paint_key_hint(p.with_clip(rect), palette, rect.max.x - 6, cy, *hint);
}

// Grows leftwards from right_x and returns the width taken: text 20 wide gives 32, and very short
// text is held to 22.
float paint_key_hint(const Painter& p, const theme::Palette& palette, float right_x, float cy, std::string_view text) {
    const bool dark = palette.dark != 0;
    const auto galley = primitives::layout_text(p, text, detail::mono_font(10.5f));
    const Color32 text_color = mix_color(palette.text, palette.text_muted, 0.28f);
    const float w = std::max(galley->size.x + 12, 22.0f);
    const float x0 = right_x - w, y0 = cy - 9.5f;
    Color32 base, face, outline, top;
    if (dark) {
        base = Color32::premultiplied(0, 0, 0, 125);
        face = mix_color(palette.surface, palette.hover, 0.42f);
        outline = mix_color(palette.border, Color32::white(), 0.14f);
        top = Color32::premultiplied(26, 26, 26, 26);
    } else {
        base = mix_color(palette.border, palette.text_muted, 0.32f);
        face = palette.surface;
        outline = mix_color(palette.border, palette.text_muted, 0.28f);
        top = Color32::premultiplied(200, 200, 200, 200);
    }
    const Rect face_rect{{x0, y0}, {right_x, y0 + 17.5f}};
    // The base is 19 high and the face over it 17.5, so a 1.5 strip stays visible below as the
    // edge of the key.
    p.rect_filled({{x0, y0}, {right_x, y0 + 19}}, Rounding::same(5), base);
    p.rect_filled(face_rect, Rounding::same(5), face);
    primitives::stroke_rect_inside(p, face_rect, Rounding::same(5), 1, outline);
    p.line({x0 + 4, y0 + 1}, {right_x - 4, y0 + 1}, Stroke{1, top});
    const Vec2 c = face_rect.center();
    primitives::paint_galley(p, galley, {std::round(c.x - galley->size.x / 2), detail::centred_top(c.y, galley->size.y)},
                             text_color);
    return w;
}

}  // namespace zelo_kit::components
