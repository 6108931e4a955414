/*
 * Measures, lays out and paints buttons and chips, and paints the closed face of a select field. A
 * button takes its metrics and colours from the current palette, lays out its content to get a
 * width, allocates that space, then applies keyboard clicks, reports accessibility and paints.
 * Layout and painting share the same slot widths, so the two must change together. Activation keys
 * are consumed last, after the click has been recorded in the response.
 */
#include "zelo-kit/components/button.hpp"

#include <algorithm>
#include <cmath>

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
using primitives::shade_color;

// The default size follows the density: comfortable equals medium, and compact equals small except
// for an icon of 14.5 instead of 14.
ButtonMetrics button_metrics(ControlSize size, const Palette& palette) {
    switch (size) {
        case ControlSize::small: return {24, 9, 12, 14, 5};
        case ControlSize::medium: return {28, 12, 13, 16, 5};
        case ControlSize::large: return {34, 15, 13.5f, 17, 6};
        default: return palette.comfortable ? ButtonMetrics{28, 12, 13, 16, 5} : ButtonMetrics{24, 9, 12, 14.5f, 5};
    }
}

// Selection changes only the secondary and ghost kinds. A value outside the enum leaves the switch
// and is coloured as secondary; that call returns from its own case, so the recursion is one level
// deep.
ButtonColors button_colors(const Palette& p, ButtonKind kind, bool selected) {
    const bool dark = p.dark != 0;
    switch (kind) {
        case ButtonKind::primary: return {p.accent, shade_color(p.accent, 1, dark ? 0.10f : 0.08f), p.on_accent, {}};
        case ButtonKind::secondary:
            // Rest and hover share one fill here, so a selected button shows no hover change.
            if (selected) return {p.accent_soft, p.accent_soft, p.accent_strong, {}};
            return {dark ? mix_color(p.surface, p.hover, 0.72f) : mix_color(p.panel, p.hover, 0.35f),
                    dark ? mix_color(p.hover, p.text, 0.06f) : p.hover, p.text, {}};
        case ButtonKind::ghost:
            if (selected) return {p.accent_soft, p.accent_soft, p.accent_strong, {}};
            return {Color32::transparent(), p.hover, p.text, {}};
        case ButtonKind::danger_soft:
            return {mix_color(p.surface, p.danger, dark ? 0.14f : 0.08f), mix_color(p.surface, p.danger, dark ? 0.22f : 0.14f),
                    p.danger, {}};
        case ButtonKind::danger: {
            // In the dark appearance a fixed red replaces the palette's danger colour, so a custom
            // danger colour does not reach this fill.
            const Color32 fill = dark ? Color32::rgb(0xC4, 0x26, 0x22) : p.danger;
            return {fill, shade_color(fill, 1, 0.08f), Color32::white(), {}};
        }
    }
    return button_colors(p, ButtonKind::secondary, selected);
}

// Adds up the slots and picks the paddings. With height 28, padding 12, icon 16, a leading icon
// and a label 60 wide, the leading slot is 22.5, the content 82.5, the left padding 10 and the
// right 12, giving a width of 104.5 unless min_width is larger.
ButtonContentLayout layout_button_content(const ButtonOptions& o, const ButtonMetrics& m, float label_width, float shortcut_width,
                                          float available) {
    ButtonContentLayout l;
    const bool has_label = !o.label.empty();
    const bool leading = o.leading_icon != Icon::None, trailing = o.trailing_icon != Icon::None;
    l.dot_slot = o.badge_dot != no_tone ? 13 : 0;
    l.leading_slot = leading ? (has_label ? m.icon + 6.5f : m.icon) : 0;
    l.trailing_slot = trailing ? (has_label ? m.icon + 6.5f : m.icon) : 0;
    l.label_width = has_label ? label_width : 0;
    l.shortcut_slot = o.shortcut ? shortcut_width + 12 : 0;
    l.content_width = l.dot_slot + l.leading_slot + l.label_width + l.shortcut_slot + l.trailing_slot;
    // A side with an icon next to a label gets 2 less padding, but this tightening stops at 6.
    // Icon-only buttons keep the full padding.
    const float tight = std::max(m.padding - 2, 6.0f);
    l.left_padding = m.padding;
    l.right_padding = m.padding;
    if (has_label && leading) l.left_padding = tight;
    if (has_label && trailing) l.right_padding = tight;
    if (has_label && leading && trailing) l.left_padding = l.right_padding = tight;
    // Filling ignores both min_width and the content width, so a long label may be clipped when
    // painted. The height is the lower bound in both branches, which keeps a button at least
    // square.
    if (o.fill_width) l.width = std::fmax(available, m.height);
    else l.width = std::fmax(m.height, std::fmax(o.min_width, l.content_width + l.left_padding + l.right_padding));
    return l;
}

// x is a cursor that moves right past the dot, leading icon and label, while the trailing icon and
// shortcut are placed from the right edge. The slots must come from layout_button_content with the
// same options and metrics.
void paint_button_content(const Painter& p, const Palette& palette, Rect rect, const ButtonOptions& o, const ButtonMetrics& m,
                          const ButtonContentLayout& l, const ButtonContent& c) {
    const bool trailing = o.trailing_icon != Icon::None;
    const bool leading = o.leading_icon != Icon::None;
    const float cy = rect.center().y;
    float x;
    // A trailing icon makes the content start at the left padding. Otherwise the block is centred,
    // 1 further left when an icon leads a label: in a rect from 0 to 200, content 82.5 wide starts
    // at 57.75. The left padding is the lower bound when the content is too wide.
    if (trailing) {
        x = rect.min.x + l.left_padding;
    } else {
        const float nudge = leading && !o.label.empty() ? -1.0f : 0.0f;
        x = std::max(rect.min.x + l.left_padding, rect.center().x - l.content_width / 2 + nudge);
    }
    if (o.badge_dot != no_tone) {
        const auto kind = static_cast<std::uint8_t>(o.kind);
        // Kinds 1 to 3 show the dot in its tone; the others draw it in the label colour.
        const Color32 dot =
            kind >= 1 && kind <= 3 ? detail::tone_color(palette, static_cast<std::uint8_t>(o.badge_dot)) : c.label_color;
        p.circle({x + 3.5f, cy}, 3.2f, dot);
        // Must equal the dot_slot set in layout_button_content, or the content drifts from its
        // measured width.
        x += 13;
    }
    if (leading) {
        const Rect sq = Rect::from_min_size({x, cy - m.icon / 2}, {m.icon, m.icon});
        icon::paint_icon(o.leading_icon, p, sq, c.label_color);
        // The slot already holds the 6.5 gap to the label.
        x += l.leading_slot;
    }
    // R uses the padding the layout gave the right side (tighter next to a trailing icon), so
    // a label that fits the content width is never clipped.
    const float r = rect.max.x - l.right_padding;
    if (c.label && !o.label.empty()) {
        const float limit = r - l.trailing_slot - l.shortcut_slot;
        // The clip edge lands on a whole pixel past the limit: the last glyph's ink reaches
        // its advance, and a fractional scissor edge would shave it.
        const Painter clipped = p.with_clip(Rect{{rect.min.x, rect.min.y}, {std::ceil(limit) + 1, rect.max.y}});
        primitives::paint_galley(clipped, c.label, {x, detail::centred_top(cy, c.label->size.y)}, c.label_color);
        // x ends where the visible label ends, also when it was cut at the limit; the trailing
        // icon and shortcut below use it as their left bound.
        x = std::min(x + c.label->size.x, limit);
    }
    float trailing_left = r;
    if (trailing) {
        float centre = r - m.icon / 2;
        // Without fill_width the icon may not slide over the label's end. With fill_width it stays
        // at the right edge.
        if (!o.fill_width) centre = std::max(x + m.icon / 2, centre);
        const Rect sq = Rect::from_min_size({centre - m.icon / 2, cy - m.icon / 2}, {m.icon, m.icon});
        icon::paint_icon(o.trailing_icon, p, sq, c.label_color);
        trailing_left = sq.min.x - 6;
    }
    if (c.shortcut) {
        // The shortcut is aligned to the right, beside any trailing icon, but starts at least 6
        // after the label, so in a narrow button it runs to the right rather than over the label.
        const float left = std::max(trailing_left - c.shortcut->size.x, x + 6);
        primitives::paint_galley(p, c.shortcut, {left, detail::centred_top(cy, c.shortcut->size.y)},
                                 c.label_color.gamma_multiply(0.72f));
    }
}

// Measures with the same fonts and layout as button but allocates nothing, so a caller can learn
// the width beforehand. A change to the measuring in button must be repeated here. With fill_width
// the result depends on the space available at the time of the call.
float button_width(Ui& ui, const ButtonOptions& o) {
    Context& ctx = ui.ctx();
    const ButtonMetrics m = button_metrics(o.size, theme::current_theme(ui));
    const auto label = o.label.empty() ? primitives::GalleyRef{} : primitives::layout_single_line(ctx, o.label, detail::button_font(ui, m.text_size));
    primitives::GalleyRef shortcut;
    if (o.shortcut)
        shortcut = primitives::layout_single_line(ctx, primitives::format_shortcut_text(*o.shortcut), detail::regular_font(11));
    return layout_button_content(o, m, label ? label->size.x : 0, shortcut ? shortcut->size.x : 0, ui.available_size().x).width;
}

Response button(Ui& ui, const ButtonOptions& o) { return button(ui, o, ui.next_auto_id()); }

Response button(Ui& ui, const ButtonOptions& o, ui_toolkit::Id id) {
    Context& ctx = ui.ctx();
    const Palette palette = theme::current_theme(ui);
    const ButtonMetrics m = button_metrics(o.size, palette);
    const ButtonColors colors = button_colors(palette, o.kind, o.selected);
    const bool enabled = ui.enabled();
    const auto kind = static_cast<std::uint8_t>(o.kind);
    Color32 label_color = colors.text;
    // Disabled buttons of kinds 1 to 3 keep their own text colour; the disabled state still
    // reaches paint_control_surface through its last argument.
    if (!enabled && (kind < 1 || kind > 3)) label_color = palette.text_muted;

    const auto label = o.label.empty() ? primitives::GalleyRef{} : primitives::layout_single_line(ctx, o.label, detail::button_font(ui, m.text_size));
    primitives::GalleyRef shortcut;
    if (o.shortcut)
        shortcut = primitives::layout_single_line(ctx, primitives::format_shortcut_text(*o.shortcut), detail::regular_font(11));
    const ButtonContentLayout l = layout_button_content(o, m, label ? label->size.x : 0, shortcut ? shortcut->size.x : 0,
                                                       ui.available_size().x);

    Response r = ui.allocate_exact_size({l.width, m.height}, o.sense, id);
    // Comes before the painting and the key handling, since consume_activation_keys needs the
    // click to be recorded already.
    apply_keyboard_click(ctx, r);
    // access_name replaces the visible label for accessibility, which gives a button with only an
    // icon a name.
    access::WidgetAccessReport report{access::WidgetKind::button, enabled, {}, o.access_name.empty() ? o.label : o.access_name, {}};
    if (o.selected) report.selected = true;
    access::report_widget_access(ctx, r, report);

    const Rect clip = r.rect.intersect(ui.clip_rect());
    // Only painting is skipped when the button is outside the clip; input, the accessibility
    // report and key handling still run.
    if (clip.is_positive()) {
        const bool focus = focus_visible(ctx, r);
        // Keyboard focus drives the same fade as the pointer, so a focused button also takes its
        // hover fill.
        const float t = detail::eased(ctx, r.id.with("hover"), animation::hover_fade, enabled && (r.hovered || focus), palette, false);
        const Painter p = ui.painter().with_clip(r.rect);
        Color32 body;
        // The pressed colour bypasses the eased blend, so it appears at once.
        if (enabled && r.is_pointer_button_down_on) body = shade_color(colors.hover_fill, palette.dark ? 1 : 0, 0.08f);
        else body = mix_color(colors.fill, colors.hover_fill, t);
        primitives::paint_control_surface(p, r.rect, m.radius, body, colors.outline, palette, kind, enabled);
        paint_button_content(p, palette, r.rect, o, m, l, {label, shortcut, label_color});
        if (focus) {
            const Color32 ring = kind >= 1 && kind <= 3 ? palette.accent : palette.text;
            // Inset by half the stroke width, because the painter clips to the button's rect.
            p.rect_stroke(r.rect.expand(-0.75f), Rounding::same(std::max(0.0f, m.radius - 0.75f)), Stroke{1.5f, ring});
        }
    }
    consume_activation_keys(ui, r);
    return r;
}

ChipResponse chip(Ui& ui, const ChipOptions& o) { return chip(ui, o, ui.next_auto_id()); }

// Allocates the chip, then gives its remove button an interaction of its own inside the same rect.
// The caller gets both results, and removed is only a signal: nothing is deleted here.
ChipResponse chip(Ui& ui, const ChipOptions& o, ui_toolkit::Id id) {
    Context& ctx = ui.ctx();
    const Palette palette = theme::current_theme(ui);
    const bool dark = palette.dark != 0;
    const bool enabled = ui.enabled();
    const float height = theme::control_metrics(o.size, palette).height;
    // Half the height gives round ends; the clamp keeps the value in the range of the 8-bit
    // radius.
    const auto radius = static_cast<std::uint8_t>(std::clamp(std::round(height * 0.5f), 0.0f, 255.0f));
    const Color32 label_color = o.selected ? palette.accent_strong : palette.text;
    const auto label = primitives::layout_single_line(ctx, o.label, detail::regular_font(12));
    const bool has_icon = o.leading_icon != Icon::None;
    // An icon takes precedence over a swatch, here and in the painting below, which advances x by
    // the same 18 or 12.
    const float leading = has_icon ? 18.0f : (o.swatch ? 12.0f : 0.0f);
    const float remove_slot = o.removable ? 18.0f : 0.0f;
    // The 20 is a margin of 10 at each end: a label of 40 with an icon and a remove button gives
    // 40 + 18 + 18 + 20 = 96.
    const float width = label->size.x + leading + remove_slot + 20;

    ChipResponse out;
    Response& r = out.response;
    r = ui.allocate_exact_size({width, height}, o.inert ? Sense::hover() : Sense::clicks(), id);
    if (o.inert && r.has_focus) {  // a chip that turned inert gives its keyboard focus up
        ctx.surrender_focus(r.id);
        // Clears the local copy too, so the code below does not treat the chip as focused in this
        // pass.
        r.has_focus = false;
    }
    apply_keyboard_click(ctx, r);
    const float cy = r.rect.center().y;

    Response remove;
    const Vec2 remove_centre{r.rect.max.x - 12, cy};
    if (o.removable) {
        const Rect rr = Rect::from_min_size(remove_centre - Vec2{9, 9}, {18, 18});
        // The derived id gives the cross its own focus and clicks, separate from the chip. Its 18
        // by 18 target is larger than the 10.5 icon painted in it.
        remove = ui.interact(rr, r.id.with("remove"), Sense::clicks());
        apply_keyboard_click(ctx, remove);
        out.removed = enabled && remove.clicked();
        access::report_widget_access(ctx, remove, {access::WidgetKind::button, enabled, {}, o.removal_text, {}});
        attach_hover_tooltip(ui, remove, o.removal_text);
    }
    access::WidgetAccessReport report{o.inert ? access::WidgetKind::label : access::WidgetKind::selectable_label, enabled, {},
                                      o.label, {}};
    if (!o.inert) report.selected = o.selected;
    access::report_widget_access(ctx, r, report);

    if (r.rect.intersect(ui.clip_rect()).is_positive()) {
        // Pointing at the remove button does not count as hovering over the chip, so only the
        // cross lights up.
        const float t = o.inert ? 0.0f
                                : detail::eased(ctx, r.id.with("hover"), animation::hover_fade,
                                                enabled && r.hovered && !remove.hovered, palette, false);
        const Painter p = ui.painter().with_clip(r.rect);
        Color32 fill;
        if (!o.selected) {
            fill = mix_color(mix_color(palette.panel, palette.hover, 0.3f), palette.hover, t);
        } else {
            const Color32 rest = mix_color(palette.surface, palette.accent, dark ? 0.16f : 0.09f);
            const Color32 hot = mix_color(palette.surface, palette.accent, dark ? 0.24f : 0.14f);
            fill = mix_color(rest, hot, t);
        }
        p.rect_filled(r.rect, Rounding::same(radius), fill);
        float x = r.rect.min.x + 10;
        if (has_icon) {
            icon::paint_icon(o.leading_icon, p, Rect::from_min_size({x + 6.5f - 6.75f, cy - 6.75f}, {13.5f, 13.5f}), label_color);
            x += 18;
        } else if (o.swatch) {
            p.circle({x + 3.5f, cy}, 3.2f, *o.swatch);
            x += 12;
        }
        primitives::paint_galley(p, label, {x, detail::centred_top(cy, label->size.y)}, label_color);
        if (o.removable) {
            const bool remove_focus = focus_visible(ctx, remove);
            if (remove.hovered || remove_focus) p.circle(remove_centre, 7.5f, palette.hover);
            if (remove_focus) p.circle(remove_centre, 7.5f, {}, Stroke{1.25f, palette.accent});
            icon::paint_icon(Icon::Close, p, Rect::from_min_size(remove_centre - Vec2{5.25f, 5.25f}, {10.5f, 10.5f}),
                             remove.hovered ? palette.text : palette.text_muted);
        }
        if (!o.inert && focus_visible(ctx, r))
            p.rect_stroke(r.rect.expand(-0.75f), Rounding::same(std::max(0.0f, radius - 0.75f)), Stroke{1.5f, palette.accent});
    }
    // Each call checks its own response, so a click on the focused cross is handled even when the
    // chip itself was not clicked.
    consume_activation_keys(ui, r);
    if (o.removable) consume_activation_keys(ui, remove);
    return out;
}

// Paints only: the caller supplies the open, hovered and focused flags and handles the input. The
// id is just the key for the hover fade, so it should stay the same between passes.
void paint_select_field(Ui& ui, Rect rect, Id id, const Palette& palette, std::uint8_t radius, float text_size, bool open,
                        bool hovered, bool focused, bool has_value, Icon leading_icon, std::string_view text) {
    Context& ctx = ui.ctx();
    const bool enabled = ui.enabled();
    const bool dark = palette.dark != 0;
    // Colours passed through f fade together when the field is disabled; the shadow and focus ring
    // are left out instead.
    const float k = enabled ? 1.0f : detail::disabled_opacity;
    const auto f = [k](Color32 c) { return detail::fade(c, k); };
    // An open field keeps its hover look even when the pointer has left it.
    const float t = detail::eased(ctx, id.with("hover"), animation::hover_fade, enabled && (open || hovered), palette, false);
    const Painter p = ui.painter();
    const Color32 base = dark ? mix_color(palette.surface, palette.hover, 0.72f) : palette.surface;
    const Color32 body = mix_color(base, palette.hover, 0.7f * t);
    const bool accent_border = focused || open;
    const Color32 border = accent_border ? palette.accent : mix_color(base, palette.border, dark ? 0.36f : 0.48f);
    const float border_width = accent_border ? 1.5f : 1.0f;
    const auto corners = primitives::CornerRadius::same(radius);
    if (enabled) {
        // Shadow and ring go first so that the body painted next covers their inner part.
        primitives::paint_soft_shadow(p, rect, radius,
                                      {Color32::premultiplied(0, 0, 0, dark ? 64 : 13), 0, 1, std::uint8_t(dark ? 4 : 3), 0});
        if (accent_border) primitives::paint_focus_ring(p, rect, corners, palette.accent);
    }
    const auto white = [](std::uint8_t a) { return Color32::premultiplied(a, a, a, a); };
    if (dark) {
        primitives::paint_gradient_rect(p, rect, corners, f(body), f(body));
        primitives::paint_top_highlight(p, rect, corners, f(white(14)));
    } else {
        p.rect_filled(rect, Rounding::same(radius), f(body));
        primitives::paint_top_highlight(p, rect, corners, f(white(80)));
    }
    primitives::stroke_rect_inside(p, rect, Rounding::same(radius), border_width, f(border));
    const float cy = rect.center().y;
    float x = rect.min.x + 10;
    // Without a value the text is drawn muted, like a placeholder.
    const Color32 content = f(has_value ? palette.text : palette.text_muted);
    if (leading_icon != Icon::None) {
        icon::paint_icon(leading_icon, p, Rect::from_min_size({x + 7 - 7.5f, cy - 7.5f}, {15, 15}), content);
        x += 21;
    }
    const auto galley = primitives::layout_single_line(ctx, text, detail::regular_font(text_size));
    // The last 26 are kept for the arrow, whose box spans 21 to 7 from the right edge, so clipped
    // text ends 5 before it.
    primitives::paint_galley(p.with_clip(Rect{rect.min, {rect.max.x - 26, rect.max.y}}), galley,
                             {x, detail::centred_top(cy, galley->size.y)}, content);
    icon::paint_icon(open ? Icon::ChevronUp : Icon::ChevronDown, p, Rect::from_min_size({rect.max.x - 14 - 7, cy - 7}, {14, 14}),
                     f(palette.text_muted));
}

}  // namespace zelo_kit::components
