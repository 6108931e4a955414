/*
 * Draws notice cards and the header frame of a content card in immediate mode. For a notice, the
 * colours and icon are resolved first, then the action label is measured, and the metrics derived
 * from it choose between one header row, a header with the action below it, and a narrow stacked
 * form. Measuring has to come before placing, because the text column gets what the fixed parts
 * leave. Clicks on a notice come back through bool references that are set to true and never reset
 * here; each notice_card call starts from a fresh response.
 */
#include "zelo-kit/components/cards.hpp"

#include <algorithm>
#include <cmath>

#include "kit_layout.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/components/dialog_widgets.hpp"
#include "zelo-kit/components/sheet_content.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using detail::proportional;
using primitives::mix_color;
using theme::Palette;
using theme::Tone;
using ui_toolkit::Align;
using ui_toolkit::Layout;
using ui_toolkit::Rect;
using ui_toolkit::Rounding;
using ui_toolkit::Sense;
using ui_toolkit::Vec2;

// Neutral notices use the plain panel colour. The other tones tint the surface first and then
// derive the border from that tinted fill, so the fill must be computed before the border. Dark
// palettes use larger tint weights.
NoticeCardColors notice_card_colors(const Palette& p, Tone tone) {
    const bool dark = p.dark != 0;
    NoticeCardColors c;
    if (tone == Tone::neutral) {
        c.fill = p.panel;
        c.border = mix_color(p.panel, p.border, 0.35f);
    } else {
        const Color32 t = detail::tone_color(p, tone);
        c.fill = mix_color(p.surface, t, dark ? 0.09f : 0.055f);
        c.border = mix_color(c.fill, t, dark ? 0.18f : 0.14f);
    }
    c.secondary = mix_color(p.text, p.text_muted, 0.62f);
    return c;
}

// Icon codes below 230 are used as given; 230 and above fall back to the default icon of the tone.
std::uint8_t notice_card_icon(const NoticeCardOptions& o) { return o.icon < 230 ? o.icon : detail::tone_default_icon(o.tone); }

// Width 320 with a close button and a 40 wide action label gives action_width max(62, 76) = 76 and
// room 320 - 20 - 10 - 30 = 260. Since 260 - 86 = 174 is at least 170, the action stays inline. At
// width 310 only 164 is left and it moves to its own row.
NoticeMetrics notice_metrics(float available_width, bool dismissible, std::optional<float> action_text_width) {
    NoticeMetrics m;
    m.width = std::max(available_width, 1.0f);
    m.close_width = dismissible ? 30 : 0;
    m.action_width = action_text_width ? std::max(*action_text_width + 22, 76.0f) : 0;
    const float room = m.width - 20 - 10 - m.close_width;
    // Without an action this is true, so callers also test that an action exists before they draw
    // one.
    m.action_inline = m.action_width == 0 || room - (m.action_width > 0 ? 10 + m.action_width : 0) >= 170;
    // An inline action needs at least 170 of room, so it implies wide; the narrow form therefore
    // never has to place an action beside the text.
    m.wide = room >= 88;
    return m;
}

// Subtracts the icon slot, its gap, the close button and, when inline, the action with its own
// gap. The floor of 1 keeps the wrap width positive on very narrow cards.
float notice_text_column_width(const NoticeMetrics& m, bool has_action) {
    const float t = m.action_inline && m.action_width > 0 && has_action ? m.action_width + m.gap : 0;
    return std::max(m.width - m.icon_width - 4 - m.gap - (m.close_width + t), 1.0f);
}

void notice_texts(Ui& ui, float column_width, const NoticeCardOptions& o, Color32 text, Color32 text_muted) {
    detail::fixed_width(ui, column_width, Layout::top_down(), [&](Ui& col) {
        col.set_spacing({col.spacing().x, 3});
        detail::text_label(col, o.title, detail::strong(13), text, true);
        if (!o.detail.empty()) detail::text_label(col, o.detail, proportional(12), text_muted, true);
    });
}

// Expects a right-to-left layout: the close button is added first and so takes the right edge,
// with the action to its left.
void notice_trailing_controls(Ui& ui, bool& dismissed, const NoticeCardOptions& o, const NoticeMetrics& m, bool& action_clicked) {
    ui.set_spacing({6, ui.spacing().y});
    if (dialog_close_button(ui, o.dismissible, o.close_label)) dismissed = true;
    if (m.action_inline && o.action)
        if (dialog_footer_button(ui, *o.action, o.tone, m.action_width).clicked()) action_clicked = true;
}

void notice_close_control(Ui& ui, bool& dismissed, std::string_view close_label) {
    if (dialog_close_button(ui, true, close_label)) dismissed = true;
}

// Caps the measured width at what the row offers, so a long action label cannot push the button
// past the card.
void notice_action_row(Ui& ui, float action_width, std::string_view action, Tone tone, bool& action_clicked) {
    const float w = std::min(action_width, std::max(ui.available_size().x, 1.0f));
    if (dialog_footer_button(ui, action, tone, w).clicked()) action_clicked = true;
}

void notice_header_row(Ui& ui, const NoticeMetrics& m, const NoticeCardOptions& o, Color32 tone_color, bool dark, std::uint8_t icon,
                       Color32 text, Color32 text_muted, bool& dismissed, bool& action_clicked) {
    ui.set_spacing({m.gap, ui.spacing().y});
    const Response slot = ui.allocate_exact_size({m.icon_width + 4, 22}, Sense::hover());
    const Vec2 c = slot.rect.center();
    if (o.tone != Tone::neutral) {
        // The tone is unpacked to straight RGB so the disc can be rebuilt with a low alpha, 28 or
        // 22 of 255. Its radius of 11 fills the 22 high slot exactly.
        std::uint8_t s[4];
        tone_color.to_unmultiplied(s);
        ui.painter().circle(c, 11, Color32::from_unmultiplied(s[0], s[1], s[2], dark ? 28 : 22));
    }
    icon::paint_icon(static_cast<icon::Icon>(icon), ui.painter(), {{c.x - 7.75f, c.y - 7.75f}, {c.x + 7.75f, c.y + 7.75f}}, tone_color);
    const float column = notice_text_column_width(m, o.action.has_value());
    notice_texts(ui, column, o, text, text_muted);
    // The trailing child is created when it has at least one control to hold. It comes after the
    // texts because it takes the rest of the row.
    if (o.dismissible || (m.action_inline && o.action))
        detail::child_at_cursor(ui, Layout::right_to_left(Align::min), std::nullopt,
                                [&](Ui& rtl) { notice_trailing_controls(rtl, dismissed, o, m, action_clicked); });
}

void notice_card_content(Ui& ui, const NoticeContentValues& v, bool& action_clicked, bool& dismissed) {
    const NoticeCardOptions& o = v.options;
    const Palette& p = v.palette;
    std::optional<float> action_w;
    // The label has to be measured before the metrics, which decide from its width where the
    // action goes.
    if (o.action) action_w = ui.ctx().layout(*o.action, proportional(12))->size.x;
    const NoticeMetrics m = notice_metrics(ui.available_size().x, o.dismissible, action_w);
    detail::fixed_width(ui, m.width, Layout::top_down(), [&](Ui& col) {
        // Vertical spacing is zero so that the explicit gaps of 6 and 8 below are the whole
        // distance between the blocks.
        col.set_spacing({col.spacing().x, 0});
        if (m.wide) {
            detail::child_at_cursor(col, Layout::left_to_right(Align::min), std::nullopt, [&](Ui& row) {
                notice_header_row(row, m, o, v.tone_color, p.dark != 0, v.icon, p.text, v.secondary, dismissed, action_clicked);
            });
        } else {
            // Narrow form: icon and close button share the first row, and the texts follow
            // underneath at the full card width.
            detail::child_at_cursor(col, Layout::left_to_right(Align::center), std::nullopt, [&](Ui& row) {
                const Response slot = row.allocate_exact_size({18, 18}, Sense::hover());
                const Vec2 c = slot.rect.center();
                icon::paint_icon(static_cast<icon::Icon>(v.icon), row.painter(), {{c.x - 7.75f, c.y - 7.75f}, {c.x + 7.75f, c.y + 7.75f}},
                                 v.tone_color);
                if (o.dismissible)
                    detail::child_at_cursor(row, Layout::right_to_left(Align::center), std::nullopt,
                                            [&](Ui& rtl) { notice_close_control(rtl, dismissed, o.close_label); });
            });
            col.add_space(6);
            notice_texts(col, m.width, o, p.text, v.secondary);
        }
        if (o.action && !m.action_inline) {
            col.add_space(8);
            detail::child_at_cursor(col, Layout::right_to_left(Align::center), std::nullopt,
                                    [&](Ui& rtl) { notice_action_row(rtl, m.action_width, *o.action, o.tone, action_clicked); });
        }
    });
}

NoticeCardResponse notice_card(Ui& ui, const NoticeCardOptions& o) {
    const Palette p = theme::current_theme(ui);
    const Color32 tone = detail::tone_color(p, o.tone);
    const NoticeCardColors colors = notice_card_colors(p, o.tone);
    Frame f;
    f.margin_left = f.margin_right = 13;
    f.margin_top = f.margin_bottom = 10;
    f.fill = colors.fill;
    f.stroke_width = 1;
    f.stroke = colors.border;
    f.rounding = Rounding::same(8);
    NoticeCardResponse out;
    const NoticeContentValues values{o, tone, notice_card_icon(o), colors.secondary, p};
    out.response = ui.scope([&](Ui& scope) {
        // Mixing the notice id into the child id keeps widgets of notices with different ids apart
        // under the same parent.
        Ui inner = scope.child(Rect::from_min_size(scope.cursor(), scope.available_size()), scope.layout(), ui.id().with(o.id.value()));
        const Response frame = show_frame(inner, f, [&](Ui& c) { notice_card_content(c, values, out.action_clicked, out.dismissed); });
        // The frame was drawn in a separate child, so its rectangle is claimed here; otherwise the
        // scope would not count the card's area and later content could overlap it.
        scope.allocate_rect(frame.rect, Sense::hover(), frame.id);
    });
    // Needs the final rectangle, so it runs after the scope. Equal premultiplied channels mean
    // translucent white, much fainter on dark palettes.
    primitives::paint_top_highlight(ui.painter(), out.response.rect, primitives::CornerRadius::same(8),
                                    p.dark ? Color32::premultiplied(12, 12, 12, 12) : Color32::premultiplied(95, 95, 95, 95));
    if (o.tooltip && !o.tooltip->empty()) attach_hover_tooltip(ui, out.response, *o.tooltip);
    return out;
}

Color32 card_frame_fill(const Palette& p) { return p.dark ? mix_color(p.surface, p.panel, 0.24f) : p.surface; }

// The 36 taken off matches the side margins 20 + 16 set in card_frame, so change them together.
// Width 400 gives 364, and with icon and close button the titles get 364 - 42 - 36 = 286.
void card_row_content(Ui& ui, const CardContent& content, float width, const Palette& p, bool& close) {
    const float w = std::max(width - 36, 40.0f);
    detail::fixed_width(ui, w, Layout::left_to_right(Align::center), [&](Ui& row) {
        row.set_spacing({0, 0});
        float used = 0;
        // Tone 5 means no icon; the titles then gain its 42, which includes the gap of 8 added
        // here.
        if (content.tone != 5) {
            tone_icon(row, p, content.icon, static_cast<Tone>(content.tone));
            row.add_space(8);
            used += 42;
        }
        const float column = std::max(w - used - (content.closable ? 36.0f : 0.0f), 40.0f);
        card_header_titles(row, column, CardHeader{content.title, content.subtitle}, p.text, p.text_muted);
        if (content.closable)
            detail::child_at_cursor(row, Layout::right_to_left(Align::center), std::nullopt,
                                    [&](Ui& rtl) { sheet_close_button(rtl, content.close_label, close); });
    }, 36.0f);
}

// Rounds two of the four corners and leaves the others square. The content receives the outer
// width and removes the margins itself.
Response card_frame(Ui& ui, const Palette& p, float width, const CardContent& content, bool& close) {
    Frame f;
    f.margin_left = 20;
    f.margin_right = 16;
    f.margin_top = 15;
    f.margin_bottom = 13;
    f.fill = card_frame_fill(p);
    f.rounding = Rounding{12, 12, 0, 0};
    return show_frame(ui, f, [&](Ui& inner) { card_row_content(inner, content, width, p, close); });
}

}  // namespace zelo_kit::components
