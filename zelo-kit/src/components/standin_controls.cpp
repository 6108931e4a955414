/*
 * Draws buttons, icon buttons and chips and returns their responses. Each control works out its
 * size, reserves a rect, takes keyboard clicks unless it is an inert chip, reports itself for
 * accessibility and then paints, so the painting can use the hover, press and focus found in the
 * same pass. button and icon_button share one colour table, while chip mixes its own colours.
 * Nothing is kept here between calls: whether a control is selected comes in with the options, and
 * the caller changes it after a click.
 */
#include "standin_controls.hpp"

#include <algorithm>
#include <cmath>

#include "kit_layout.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components::standin {
namespace {

using primitives::mix_color;
using primitives::shade_color;
using theme::Palette;
using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

struct Colors {
    Color32 fill, hover, text;
};

Colors colors(const Palette& p, std::uint8_t kind, bool selected) {
    const bool dark = p.dark != 0;
    // Only kinds 1 and 2 have a selected look; the others keep their usual colours. Fill and hover
    // are equal here, so a selected control doesn't change under the pointer.
    if ((kind == 1 || kind == 2) && selected) return {p.accent_soft, p.accent_soft, p.accent_strong};
    switch (kind) {
        case 0: return {p.accent, shade_color(p.accent, 1, dark ? 0.10f : 0.08f), p.on_accent};
        case 2: return {Color32::transparent(), p.hover, p.text};
        case 3:
            return {mix_color(p.surface, p.danger, dark ? 0.14f : 0.08f), mix_color(p.surface, p.danger, dark ? 0.22f : 0.14f),
                    p.danger};
        case 4: {
            const Color32 fill = dark ? Color32::rgb(0xC4, 0x26, 0x22) : p.danger;
            return {fill, shade_color(fill, 1, 0.08f), Color32::white()};
        }
        // Kind 1 lands here when it isn't selected, as does any number without a case of its own.
        default:
            return {dark ? mix_color(p.surface, p.hover, 0.72f) : mix_color(p.panel, p.hover, 0.35f),
                    dark ? mix_color(p.hover, p.text, 0.06f) : p.hover, p.text};
    }
}

// Space or Enter on the focused control clicks it and is taken from the pass.
void keyboard_click(Ui& ui, Response& r) {
    if (!r.has_focus || !ui.enabled()) return;
    const bool hit = ui.ctx().input([](ui_toolkit::InputState& in) {
        // Both keys are consumed before the results are combined. Joining the calls with ||
        // directly would skip Enter whenever Space was hit and leave it for another widget.
        const bool space = in.consume_key(ui_toolkit::Modifiers::none(), ui_toolkit::Key::space);
        const bool enter = in.consume_key(ui_toolkit::Modifiers::none(), ui_toolkit::Key::enter);
        return space || enter;
    });
    if (hit) r.clicked_by[0] = true;
}

void report(Ui& ui, const Response& r, const std::string& label, bool selected) {
    access::WidgetAccessReport rep;
    rep.kind = access::WidgetKind::button;
    rep.enabled = ui.enabled();
    rep.label = label;
    // Written only for a selected control; otherwise the field keeps the report's default.
    if (selected) rep.selected = true;
    access::report_widget_access(ui.ctx(), r, rep);
}

}  // namespace

Response button(Ui& ui, const ButtonOptions& o) {
    const Palette p = theme::current_theme(ui);
    const auto size = theme::resolve_control_size(o.size, p);
    const float height = size == theme::ControlSize::large ? 34 : (size == theme::ControlSize::medium ? 28 : 24);
    const float text_size = size == theme::ControlSize::large ? 13.5f : (size == theme::ControlSize::medium ? 13 : 12);
    const float pad = size == theme::ControlSize::large ? 15 : (size == theme::ControlSize::medium ? 12 : 9);
    const float icon = size == theme::ControlSize::large ? 17 : (size == theme::ControlSize::medium ? 16 : 14);
    const float radius = size == theme::ControlSize::large ? 6 : 5;
    const Colors c = colors(p, o.kind, o.selected);
    Color32 text_color = c.text;
    // The filled kinds 0 and 4 change to muted text when disabled, and the fade to 45 percent
    // further down then applies on top of that.
    if (!ui.enabled() && (o.kind == 0 || o.kind == 4)) text_color = p.text_muted;
    const auto galley = ui.ctx().layout(o.label, {text_size, fonts::button_family()});
    const bool has_label = !o.label.empty();
    // Icon numbers from 230 up count as no icon. The 6.5 gap is added only beside a label. At
    // medium size, a leading icon with a label 50 wide gives 22.5 + 50 = 72.5 of content, and
    // paddings of 10 and 12 bring the width to 94.5.
    const float lead = o.leading_icon < 230 ? icon + (has_label ? 6.5f : 0) : 0;
    const float trail = o.trailing_icon < 230 ? icon + (has_label ? 6.5f : 0) : 0;
    const float content = lead + (has_label ? galley->size.x : 0) + trail;
    const float left = o.leading_icon < 230 && has_label ? std::max(pad - 2, 6.0f) : pad;
    const float right = o.trailing_icon < 230 && has_label ? std::max(pad - 2, 6.0f) : pad;
    // A filling button ignores min_width. In both cases the height is the lower limit, so a button
    // is never narrower than it is tall.
    const float width = o.fill_width ? std::max(ui.available_size().x, height)
                                     : std::max(height, std::max(o.min_width, content + left + right));
    // The id comes from the label and the leading icon, so changing either one makes this a
    // different widget to the toolkit.
    Response r = ui.allocate_exact_size({width, height}, o.sense, ui.make_id(o.label).with(std::uint64_t(o.leading_icon)));
    keyboard_click(ui, r);
    report(ui, r, o.label, o.selected);
    const ui_toolkit::Painter painter = ui.painter().with_clip(r.rect);
    const bool hot = ui.enabled() && (r.hovered || r.has_focus);
    Color32 body = hot ? c.hover : c.fill;
    // The pressed colour starts from the hover colour and replaces the choice made above.
    if (ui.enabled() && r.is_pointer_button_down_on) body = shade_color(c.hover, p.dark ? 1 : 0, 0.08f);
    primitives::paint_control_surface(painter, r.rect, std::uint8_t(radius), body, std::nullopt, p, o.kind, ui.enabled());
    if (!ui.enabled()) text_color = text_color.gamma_multiply(0.45f);
    // Centres the content but never starts it left of the padding, so content that is too wide
    // runs off to the right, where the painter clips it. The 1 point shift offsets the narrower
    // padding on the icon side: in the 94.5 wide example, 47.25 - 36.25 - 1 is exactly the left
    // padding of 10.
    float x = std::max(r.rect.min.x + left, r.rect.center().x - content / 2 - (lead > 0 && has_label ? 1 : 0));
    const float cy = r.rect.center().y;
    if (o.leading_icon < 230) {
        icon::paint_icon(static_cast<icon::Icon>(o.leading_icon), painter, Rect::from_min_size({x, cy - icon / 2}, {icon, icon}), text_color);
        x += lead;
    }
    if (has_label) {
        primitives::paint_galley(painter, galley, {x, cy - galley->size.y / 2}, text_color);
        x += galley->size.x + 6.5f;
    }
    if (o.trailing_icon < 230)
        icon::paint_icon(static_cast<icon::Icon>(o.trailing_icon), painter, Rect::from_min_size({x, cy - icon / 2}, {icon, icon}), text_color);
    // The ring is hidden while the window lacks focus. Shrinking the rect by 0.75 moves it in by
    // half its stroke width. Kinds 1 to 3 use the accent; the rest use the text colour, since an
    // accent ring would vanish on the accent fill of kind 0.
    if (r.has_focus && ui.ctx().input([](ui_toolkit::InputState& in) { return in.window_focused(); }))
        primitives::stroke_rect_inside(painter, r.rect.expand(-0.75f), ui_toolkit::Rounding::same(radius), 1.5f,
                                       o.kind >= 1 && o.kind <= 3 ? p.accent : p.text);
    return r;
}

Response icon_button(Ui& ui, const IconButtonOptions& o) {
    const Palette p = theme::current_theme(ui);
    Vec2 box{28, 28};
    float icon_side = 16;
    // Size 0 follows the palette: 28 when comfortable, otherwise 24 with a 14.5 icon. Size 1 is 24
    // in both cases, with a 14 icon.
    if (o.size == 1 || (o.size == 0 && !p.comfortable)) box = {24, 24}, icon_side = o.size == 1 ? 14 : 14.5f;
    if (o.size == 3) box = {30, 26}, icon_side = 15.5f;
    if (o.size == 4) box = {34, 34}, icon_side = 17.5f;
    const float radius = box.y < 32 ? 6 : 7;
    Response r = ui.allocate_exact_size(box, ui_toolkit::Sense::clicks(), ui.make_id("icon-button").with(o.label));
    keyboard_click(ui, r);
    report(ui, r, o.label, o.selected);
    const ui_toolkit::Painter painter = ui.painter().with_clip(r.rect);
    const Colors c = colors(p, o.kind, o.selected);
    const bool hot = ui.enabled() && (r.hovered || r.has_focus);
    Color32 fill = hot ? c.hover : c.fill;
    if (ui.enabled() && r.is_pointer_button_down_on) fill = shade_color(c.hover, p.dark ? 1 : 0, 0.08f);
    // An idle control of kind 2 has a transparent fill, so nothing is painted behind its icon.
    if (fill.a > 0) painter.rect_filled(r.rect, ui_toolkit::Rounding::same(radius), fill);
    // An unselected control of kind 2 stays muted until it is hovered or focused, then takes the
    // full text colour.
    Color32 ink = o.kind == 2 && !o.selected ? (hot ? p.text : p.text_muted) : c.text;
    if (!ui.enabled()) ink = ink.gamma_multiply(0.45f);
    const Vec2 ctr = r.rect.center();
    icon::paint_icon(static_cast<icon::Icon>(o.icon), painter,
                     {{ctr.x - icon_side / 2, ctr.y - icon_side / 2}, {ctr.x + icon_side / 2, ctr.y + icon_side / 2}}, ink);
    if (r.has_focus) primitives::stroke_rect_inside(painter, r.rect.expand(-0.75f), ui_toolkit::Rounding::same(radius), 1.5f, p.accent);
    // Only the icon is visible, so the label is offered as hover text.
    detail::hover_text(ui, r, o.label);
    return r;
}

ChipResponse chip(Ui& ui, const ChipOptions& o) {
    const Palette p = theme::current_theme(ui);
    const float height = theme::resolve_control_size(o.size, p) == theme::ControlSize::small ? 24 : 28;
    const auto galley = ui.ctx().layout(o.label, detail::proportional(12));
    // 19 is the 14 point icon plus a gap of 5, and the 22 below is 11 of padding on each side. A
    // label 40 wide with an icon makes a chip of 81.
    const float icon_w = o.leading_icon < 230 ? 19 : 0;
    const float width = galley->size.x + icon_w + 22;
    // An inert chip senses only hover and skips the keyboard step below, so neither route can
    // click it. It is still reported for accessibility.
    Response r = ui.allocate_exact_size({width, height}, o.inert ? ui_toolkit::Sense::hover() : ui_toolkit::Sense::clicks(),
                                        ui.make_id("chip").with(o.label));
    if (!o.inert) keyboard_click(ui, r);
    report(ui, r, o.label, o.selected);
    const ui_toolkit::Painter painter = ui.painter();
    const bool hot = !o.inert && ui.enabled() && r.hovered;
    const Color32 fill = o.selected ? p.accent_soft : (hot ? p.hover : mix_color(p.panel, p.surface, 0.4f));
    const Color32 stroke = o.selected ? mix_color(p.border, p.accent, 0.45f) : p.border;
    const Color32 ink = o.selected ? p.accent_strong : p.text;
    // Rounding by half the height gives the chip fully round ends at either size.
    painter.rect_filled(r.rect, ui_toolkit::Rounding::same(height / 2), fill);
    primitives::stroke_rect_inside(painter, r.rect, ui_toolkit::Rounding::same(height / 2), 1, stroke);
    float x = r.rect.min.x + 11;
    const float cy = r.rect.center().y;
    if (o.leading_icon < 230) {
        icon::paint_icon(static_cast<icon::Icon>(o.leading_icon), painter, Rect::from_min_size({x, cy - 7}, {14, 14}), ink);
        x += icon_w;
    }
    primitives::paint_galley(painter, galley, {x, cy - galley->size.y / 2}, ink);
    return {r, false};
}

}  // namespace zelo_kit::components::standin
