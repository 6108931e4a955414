/*
 * Draws a banner's header with icon, title, optional subtitle, close button and action button, and
 * returns which of the buttons were clicked. The metrics are computed first and choose the layout:
 * text beside the icon when there is room, otherwise text stacked below it. The action button goes
 * into the inline row if it fits and into a row of its own below if not, so it is drawn once at
 * most.
 */
#include "zelo-kit/dialogs/banner_header.hpp"

#include <algorithm>
#include <cmath>

#include "dialogs/detail/layout.hpp"
#include "dialogs/detail/modal_area.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/icon_button.hpp"

namespace zelo_kit::dialogs {

namespace d = detail;
using ui_toolkit::Rect;
using ui_toolkit::Ui;

std::uint8_t banner_action_kind(theme::Tone tone) { return tone == theme::Tone::danger ? 3 : 1; }

BannerHeaderMetrics banner_header_metrics_for(float available, const BannerHeader& h, float label_w) {
    BannerHeaderMetrics m;
    m.width = std::max(available, 1.0f);
    m.close_width = h.closable ? 30 : 0;
    // The button is at least 76 wide: a 40-point label needs 62 and is raised to 76, while a
    // 60-point label gives 82.
    m.action_width = h.action_label ? std::max(label_w + 22, 76.0f) : 0;
    // The text must keep 170 points beside the buttons. With a close button and a 76-point action,
    // a width of 300 leaves 154 and moves the action below, while 320 leaves 174 and keeps it
    // inline.
    m.fits_inline = m.action_width == 0 || m.width - 30 - m.close_width - (10 + m.action_width) >= 170;
    // An action that fits inline leaves far more than 88 points, so it implies wide. The stacked
    // layout can therefore leave the action to banner_header.
    m.wide = m.width - 30 - m.close_width >= 88;
    return m;
}

BannerHeaderMetrics banner_header_metrics(Ui& ui, float available, const BannerHeader& h) {
    // The label is measured here so that banner_header_metrics_for stays plain arithmetic that
    // needs no Ui.
    const float w = h.action_label ? ui.ctx().layout(*h.action_label, d::body_font(ui, 12))->size.x : 0;
    return banner_header_metrics_for(available, h, w);
}

namespace {

bool footer_button(Ui& ui, std::string_view label, theme::Tone tone, float min_width, ui_toolkit::Id id) {
    components::ButtonOptions b;
    b.label = std::string(label);
    b.kind = components::ButtonKind(banner_action_kind(tone));
    b.size = theme::ControlSize::small;
    // A NaN, infinite, zero or negative width becomes 0, so no such value reaches the button.
    b.min_width = std::isfinite(min_width) && min_width > 0 ? min_width : 0;
    return components::button(ui, b, id).clicked();
}

}  // namespace

void banner_header_inline(Ui& ui, const BannerHeader& h, const BannerHeaderMetrics& m, icon::Icon icon, BannerColors colors,
                          const theme::Palette& p, BannerClicks& clicks) {
    // Space for an action that does not fit inline is not taken off, as that button is drawn
    // below. A closable banner 300 wide with its action below leaves 300 - 34 - 30 = 236 for the
    // text.
    const float text_w = m.width - 20 - 4 - 10 - (m.close_width + (m.fits_inline ? m.action_width : 0));
    const auto tg = d::wrapped(ui.ctx(), h.title, d::strong_font(ui, 13), std::max(text_w, 1.0f));
    const auto sg = h.subtitle ? d::wrapped(ui.ctx(), *h.subtitle, d::body_font(ui, 12), std::max(text_w, 1.0f)) : nullptr;
    // The 2 points between title and subtitle must match the column spacing set below, or the row
    // height would not fit its content.
    const float th = tg->size.y + (sg ? 2 + sg->size.y : 0);
    d::row_box(ui, {m.width, std::max({th, 22.0f, 28.0f})}, [&](Ui& row) {
        row.set_spacing({m.gap, row.spacing().y});
        const auto cell = row.allocate_exact_size({m.icon_cell + 4, 22}, ui_toolkit::Sense::hover());
        const auto c = cell.rect.center();
        if (h.tone != theme::Tone::neutral) row.painter().circle(c, 11, primitives::with_alpha(colors.tone, p.dark ? 28 : 22));
        icon::paint_icon(icon, row.painter(), Rect{{c.x - 7.75f, c.y - 7.75f}, {c.x + 7.75f, c.y + 7.75f}}, colors.tone);
        d::fixed_width(row, std::max(text_w, 1.0f), ui_toolkit::Layout::top_down(), [&](Ui& col) {
            col.set_spacing({col.spacing().x, 2});
            const auto a = col.allocate_exact_size(tg->size, ui_toolkit::Sense::hover());
            col.painter().galley(a.rect.min, tg, p.text);
            if (sg) {
                const auto b = col.allocate_exact_size(sg->size, ui_toolkit::Sense::hover());
                col.painter().galley(b.rect.min, sg, p.text_muted);
            }
        });
        // When this is false but an action exists, banner_header draws the button under the row.
        const bool action_here = m.fits_inline && h.action_label;
        if (h.closable || action_here) {
            Ui right = row.child(Rect{{row.cursor().x, row.max_rect().min.y}, row.max_rect().max},
                                 ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center));
            right.set_spacing({6, right.spacing().y});
            // The row fills from the right, so the close button comes first to take the outer end
            // and the action lands to its left.
            if (h.closable && components::close_icon_button(right, h.close_label, right.id().with("close")).clicked())
                clicks.close = true;
            if (action_here && footer_button(right, *h.action_label, h.tone, m.action_width, right.id().with("action")))
                clicks.action = true;
        }
    });
}

void banner_header_stacked(Ui& ui, const BannerHeader& h, const theme::Palette& p, icon::Icon icon, BannerColors colors,
                           BannerClicks& clicks) {
    // The minimum of 1 gives the text a positive wrap width even in a parent with no room.
    const float w = std::max(ui.available_size().x, 1.0f);
    d::row_box(ui, {w, 28}, [&](Ui& row) {
        const auto cell = row.allocate_exact_size({18, 18}, ui_toolkit::Sense::hover());
        icon::paint_icon(icon, row.painter(), cell.rect, colors.icon);
        if (h.closable) {
            Ui right = row.child(Rect{{row.cursor().x, row.max_rect().min.y}, row.max_rect().max},
                                 ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center));
            if (components::close_icon_button(right, h.close_label, right.id().with("close")).clicked()) clicks.close = true;
        }
    });
    ui.add_space(4);
    d::text_label(ui, h.title, d::strong_font(ui, 13), p.text, w);
    if (h.subtitle) {
        ui.add_space(2);
        d::text_label(ui, *h.subtitle, d::body_font(ui, 12), p.text_muted, w);
    }
}

BannerClicks banner_header(Ui& ui, const BannerHeader& h, const theme::Palette& p, icon::Icon icon, BannerColors colors) {
    BannerClicks clicks;
    const BannerHeaderMetrics m = banner_header_metrics(ui, ui.available_size().x, h);
    if (m.wide) banner_header_inline(ui, h, m, icon, colors, p, clicks);
    else banner_header_stacked(ui, h, p, icon, colors, clicks);
    if (!m.fits_inline && h.action_label) {
        ui.add_space(8);
        // In a narrow parent the minimum width is cut to the available space: a 76-point action in
        // 60 points asks for 60.
        const float mw = std::min(m.action_width, std::max(ui.available_size().x, 1.0f));
        d::row_box(ui, {ui.available_size().x, 28}, [&](Ui& row) {
            if (footer_button(row, *h.action_label, h.tone, mw, row.id().with("action"))) clicks.action = true;
        });
    }
    return clicks;
}

}  // namespace zelo_kit::dialogs
