/*
 * Draws buttons that show an icon and no text, and handles their pointer and keyboard use. The
 * other entry points lead to the icon_button overload that takes an id; it allocates the space,
 * applies keyboard clicks, reports to accessibility, paints if visible, and ends with the tooltip
 * and key consumption. The label is not painted on the button but goes to the accessibility report
 * and the tooltip, so leaving it empty leaves the button without a name.
 */
#include "zelo-kit/components/icon_button.hpp"

#include <algorithm>

#include "control_common.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/components/activation.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;
using primitives::mix_color;

// Sizes without a case of their own follow the palette: 28 square when comfortable, else 24. The
// radius, left at 0 in the table, is set afterwards from the height, so only the large size gets
// 7.
IconButtonMetrics icon_button_metrics(IconButtonSize size, const Palette& palette) {
    IconButtonMetrics m{};
    switch (size) {
        case IconButtonSize::small: m = {{24, 24}, 14, 0}; break;
        case IconButtonSize::medium: m = {{28, 28}, 16, 0}; break;
        case IconButtonSize::wide: m = {{30, 26}, 15.5f, 0}; break;
        case IconButtonSize::large: m = {{34, 34}, 17.5f, 0}; break;
        default: m = palette.comfortable ? IconButtonMetrics{{28, 28}, 16, 0} : IconButtonMetrics{{24, 24}, 14.5f, 0}; break;
    }
    m.radius = m.box.y < 32 ? 6 : 7;
    return m;
}

Response close_icon_button(Ui& ui, std::string_view label, ui_toolkit::Id id) {
    IconButtonOptions o;
    o.label = label;
    o.icon = Icon::Close;
    o.kind = ButtonKind::ghost;
    o.size = IconButtonSize::medium;
    return icon_button(ui, o, id);
}

Response icon_button(Ui& ui, const IconButtonOptions& o) { return icon_button(ui, o, ui.next_auto_id()); }

Response icon_button(Ui& ui, const IconButtonOptions& o, ui_toolkit::Id id) {
    Context& ctx = ui.ctx();
    const Palette palette = theme::current_theme(ui);
    const bool dark = palette.dark != 0;
    const bool enabled = ui.enabled();
    const IconButtonMetrics m = icon_button_metrics(o.size, palette);
    Response r = ui.allocate_exact_size(m.box, Sense::clicks(), id);
    // Runs before the report and the painting, so that they work from the response after keyboard
    // handling; consume_activation_keys follows at the very end.
    apply_keyboard_click(ctx, r);
    access::WidgetAccessReport report{o.toggle ? access::WidgetKind::toggle_button : access::WidgetKind::button, enabled,
                                      {}, std::string(o.label), {}};
    // A toggle that is off reports false, while a plain unselected button reports no selected
    // state, so it is not announced as something that can be switched.
    if (o.selected || o.toggle) report.selected = o.selected;
    access::report_widget_access(ctx, r, report);

    // Only painting is skipped outside the clip; the response, report, tooltip and key handling
    // still run for a button scrolled out of view.
    if (r.rect.intersect(ui.clip_rect()).is_positive()) {
        const bool focus = focus_visible(ctx, r);
        // Keyboard focus raises the same fade as hovering, and a disabled button heads back to 0.
        const float h = detail::eased(ctx, r.id.with("hover"), animation::hover_fade, enabled && (r.hovered || focus), palette);
        const bool pressed = r.is_pointer_button_down_on && enabled;
        const ButtonColors c = button_colors(palette, o.kind, o.selected);
        Color32 icon_color = c.text;
        if (o.kind == ButtonKind::ghost && !o.selected) icon_color = mix_color(palette.text_muted, palette.text, h);
        if (!enabled) icon_color = detail::fade(icon_color, detail::disabled_opacity);  // reads as unavailable
        // A press jumps straight to the shaded hover fill, without waiting for the fade.
        const Color32 fill = pressed ? primitives::shade_color(c.hover_fill, palette.dark, 0.08f) : mix_color(c.fill, c.hover_fill, h);
        const Painter p = ui.painter().with_clip(r.rect);
        const Rect box = r.rect;
        const auto corners = primitives::CornerRadius::same(m.radius);
        const auto white = [](std::uint8_t a) { return Color32::premultiplied(a, a, a, a); };
        if (fill.a > 0) {
            p.rect_filled(box, Rounding::same(m.radius), fill);
            if (enabled) {
                if (o.kind == ButtonKind::primary || o.kind == ButtonKind::danger)
                    primitives::paint_top_highlight(p, box, corners, white(dark ? 24 : 36));
                else if (o.kind == ButtonKind::secondary)
                    primitives::paint_top_highlight(p, box, corners, white(dark ? 14 : 88));
            }
        }
        // An outline from button_colors wins. Failing that, only the secondary kind derives one
        // from the border colour.
        std::optional<Color32> outline = c.outline;
        if (!outline && o.kind == ButtonKind::secondary)
            outline = o.selected ? mix_color(palette.border, palette.accent, dark ? 0.45f : 0.35f)
                                 : mix_color(palette.border, palette.text_muted, dark ? 0.2f : 0.14f);
        if (outline) primitives::stroke_rect_inside(p, box, Rounding::same(m.radius), 1, *outline);
        const Vec2 c0 = box.center();
        const Rect sq = Rect::from_min_size(c0 - Vec2{m.icon / 2, m.icon / 2}, {m.icon, m.icon});
        icon::paint_icon(o.icon, p, sq, icon_color);
        if (o.badge < no_badge) {
            // Sits at the icon's upper right corner but at least 4 inside the box, since the
            // painter is clipped there and the circle has radius 4. For the small size the icon
            // spans 5 to 19, so the centre lands at (19.5, 5.5).
            const Vec2 at{std::min(box.max.x - 4, sq.max.x + 0.5f), std::max(box.min.y + 4, sq.min.y + 0.5f)};
            p.circle(at, 4, palette.panel);
            p.circle(at, 2.75f, detail::tone_color(palette, o.badge));
        }
        if (focus) {
            const bool strong = o.kind == ButtonKind::primary || o.kind == ButtonKind::danger;
            // Inset by half the stroke width, or the clip would cut off the ring's outer half.
            p.rect_stroke(box.expand(-0.75f), Rounding::same(std::max(0.0f, m.radius - 0.75f)),
                          Stroke{1.5f, strong ? palette.text : palette.accent});
        }
    }
    attach_hover_tooltip(ui, r, o.label);
    consume_activation_keys(ui, r);
    return r;
}

}  // namespace zelo_kit::components
