/*
 * Draws the dialogs' text button, icon button and chip, each in a single call that allocates
 * space, reads input, paints and returns the response. Keyboard activation is folded into the
 * primary click flag, so callers test one thing for mouse and keys alike. The focus ring is
 * painted last, over the control, and an accessibility node is filled in under the response's id.
 * button_width is shared by kit_button and by callers who need the size beforehand.
 */
#include "dialogs/detail/controls.hpp"

#include <algorithm>
#include <string>

#include "dialogs/detail/layout.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::dialogs::detail {

using primitives::mix_color;
using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Rounding;
using ui_toolkit::Sense;
using ui_toolkit::Vec2;

// Call it once per control and pass: a press is consumed, so a second call would not see it.
// Unfocused or disabled controls return early and leave the keys for others.
bool keyboard_activated(ui_toolkit::Ui& ui, const Response& r) {
    if (!r.has_focus || !ui.enabled()) return false;
    return ui.ctx().input([](ui_toolkit::InputState& in) {
        // Both keys are consumed before the test. Joining the calls directly with || would skip
        // the second after a hit and leave Enter pending for another widget.
        const bool space = in.consume_key(ui_toolkit::Modifiers::none(), ui_toolkit::Key::space);
        const bool enter = in.consume_key(ui_toolkit::Modifiers::none(), ui_toolkit::Key::enter);
        return space || enter;
    });
}

namespace {

// The ring is hidden while the window itself lacks focus. It lies 2.5 outside the control and is 2
// thick inward, which leaves a gap of 0.5; the radius grows by the same 2.5, so 7 becomes 9.5 and
// the corners stay parallel.
void paint_focus(const ui_toolkit::Ui& ui, const Response& r, const theme::Palette& p, float radius) {
    if (!r.has_focus || !ui.ctx().viewport().focused) return;
    primitives::stroke_rect_inside(ui.painter(), r.rect.expand(2.5f), Rounding::same(radius + 2.5f), 2,
                                   primitives::with_alpha(p.accent, 200));
}

void report(ui_toolkit::Ui& ui, const Response& r, std::string_view label) {
    ui.ctx().access_node(r.id, [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::button;
        n.label = std::string(label);
    });
}

}  // namespace

// Font, icon width and text size must match what kit_button uses, or the content would no longer
// fit its frame. A medium button with 80 of text, text size 13 and an icon needs 80 + 19 + 28 =
// 127; min_width can only raise that.
float button_width(ui_toolkit::Ui& ui, const ButtonLook& look) {
    const theme::ControlMetrics m = theme::control_metrics(look.size, theme::current_theme(ui));
    const auto font = look.kind == 0 ? strong_font(ui, m.text_size) : body_font(ui, m.text_size);
    const float pad = look.size == theme::ControlSize::small ? 10 : 14;
    const float icon_w = look.leading != icon::Icon::None ? m.text_size + 6 : 0;
    return std::max(ui.ctx().layout(look.label, font)->size.x + icon_w + 2 * pad, look.min_width);
}

Response kit_button(ui_toolkit::Ui& ui, const ButtonLook& look, ui_toolkit::Id id) {
    const theme::Palette p = theme::current_theme(ui);
    const theme::ControlMetrics m = theme::control_metrics(look.size, p);
    const auto font = look.kind == 0 ? strong_font(ui, m.text_size) : body_font(ui, m.text_size);
    const GalleyRef g = ui.ctx().layout(look.label, font);
    const bool has_icon = look.leading != icon::Icon::None;
    const float icon_w = has_icon ? m.text_size + 6 : 0;
    const float w = button_width(ui, look);
    // Either the look or the surrounding ui can disable the button.
    const bool enabled = look.enabled && ui.enabled();
    Response r;
    // The scope confines disable() to this button; called on ui directly, it would also disable
    // whatever the caller draws next.
    ui.scope([&](ui_toolkit::Ui& s) {
        if (!enabled) s.disable();
        r = s.allocate_exact_size({w, m.height}, Sense::clicks(), id);
        if (keyboard_activated(s, r)) r.clicked_by[0] = true;
    });
    // Clears the primary click once more, so a disabled button cannot report one whatever the
    // allocation returned.
    if (!enabled) r.clicked_by[0] = false;
    Color32 fill, text, stroke;
    // Kind 1 and unknown values share the default colours.
    switch (look.kind) {
        case 0: fill = p.accent; text = p.on_accent; stroke = mix_color(p.accent, p.accent_strong, 0.5f); break;
        case 3: fill = p.surface; text = p.danger; stroke = mix_color(p.border, p.danger, 0.45f); break;
        case 4: fill = p.danger; text = Color32::white(); stroke = p.danger; break;
        case 2: fill = mix_color(p.panel, p.surface, 0.3f); text = p.text; stroke = p.border; break;
        default: fill = p.surface; text = p.text; stroke = p.border; break;
    }
    // The selection tint goes in first and the hover shade on top, so a selected button still
    // reacts to the pointer. Pressing mixes in 0.5 and hovering 0.35; the solid accent and danger
    // kinds darken towards black, the others move towards the hover colour.
    if (look.selected) fill = mix_color(fill, p.accent, 0.15f);
    if (enabled && (r.hovered || r.is_pointer_button_down_on))
        fill = mix_color(fill, look.kind == 0 || look.kind == 4 ? Color32::black() : p.hover, r.is_pointer_button_down_on ? 0.5f : 0.35f);
    const ui_toolkit::Painter painter = enabled ? ui.painter() : ui.painter().with_opacity(0.5f);
    painter.rect_filled(r.rect, Rounding::same(7), fill);
    primitives::stroke_rect_inside(painter, r.rect, Rounding::same(7), 1, stroke);
    const float content_w = g->size.x + icon_w;
    // Icon and text are centred as one group, so extra room from min_width is split evenly: 80 of
    // content in a width of 120 starts 20 in.
    float x = r.rect.center().x - content_w / 2;
    if (has_icon) {
        const float s = m.text_size;
        icon::paint_icon(look.leading, painter, Rect{{x, r.rect.center().y - s / 2}, {x + s, r.rect.center().y + s / 2}}, text);
        x += icon_w;
    }
    painter.galley({x, r.rect.center().y - g->size.y / 2}, g, text);
    paint_focus(ui, r, p, 7);
    report(ui, r, look.label);
    return r;
}

Response kit_icon_button(ui_toolkit::Ui& ui, std::string_view label, icon::Icon icon, ui_toolkit::Id id, float side) {
    const theme::Palette p = theme::current_theme(ui);
    Response r = ui.allocate_exact_size({side, side}, Sense::clicks(), id);
    if (keyboard_activated(ui, r)) r.clicked_by[0] = true;
    const ui_toolkit::Painter painter = ui.painter();
    if (r.hovered || r.is_pointer_button_down_on) painter.rect_filled(r.rect, Rounding::same(7), p.hover);
    // The icon takes half the side, 14 in the default 28, centred on the button.
    const float s = side * 0.5f;
    const Vec2 c = r.rect.center();
    icon::paint_icon(icon, painter, Rect{{c.x - s / 2, c.y - s / 2}, {c.x + s / 2, c.y + s / 2}},
                     r.hovered ? p.text : p.text_muted);
    paint_focus(ui, r, p, 7);
    report(ui, r, label);
    return r;
}

Response kit_chip(ui_toolkit::Ui& ui, std::string_view title, icon::Icon icon, bool selected, ui_toolkit::Id id) {
    const theme::Palette p = theme::current_theme(ui);
    const auto font = body_font(ui, 12);
    const GalleyRef g = ui.ctx().layout(title, font);
    const bool has_icon = icon != icon::Icon::None;
    // 10 of padding at each end, plus 18 for an icon of 13 and a gap of 5. With 60 of text and an
    // icon the chip is 98 wide, and the text runs from 28 to 88. The radius of 13 is half the
    // height, which gives round ends.
    const float w = g->size.x + 20 + (has_icon ? 18 : 0);
    Response r = ui.allocate_exact_size({w, 26}, Sense::clicks(), id);
    if (keyboard_activated(ui, r)) r.clicked_by[0] = true;
    const ui_toolkit::Painter painter = ui.painter();
    Color32 fill = selected ? p.accent_soft : p.panel;
    if (r.hovered) fill = mix_color(fill, p.hover, 0.5f);
    painter.rect_filled(r.rect, Rounding::same(13), fill);
    primitives::stroke_rect_inside(painter, r.rect, Rounding::same(13), 1, selected ? p.accent : p.border);
    float x = r.rect.min.x + 10;
    const Color32 tc = selected ? p.accent_strong : p.text;
    if (has_icon) {
        icon::paint_icon(icon, painter, Rect{{x, r.rect.center().y - 6.5f}, {x + 13, r.rect.center().y + 6.5f}}, tc);
        x += 18;
    }
    painter.galley({x, r.rect.center().y - g->size.y / 2}, g, tc);
    paint_focus(ui, r, p, 13);
    // Not done through report(), because a chip must also announce whether it is selected.
    ui.ctx().access_node(r.id, [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::selectable_label;
        n.label = std::string(title);
        n.selected = selected;
    });
    return r;
}

}  // namespace zelo_kit::dialogs::detail
