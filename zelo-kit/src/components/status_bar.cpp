/*
 * Draws a one-line strip along the bottom of its area, with a toned message on the left and short
 * facts on the right. status_bar paints the panel and hands an inset child to status_body, which
 * measures both texts, asks status_bar_geometry how to share the width, and then paints. The
 * geometry is plain arithmetic on measured widths, so the texts must be laid out before it is
 * called.
 */
#include "zelo-kit/components/status_bar.hpp"

#include <algorithm>
#include <cmath>

#include "kit_layout.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using primitives::mix_color;
using theme::Palette;
using theme::Tone;
using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Sense;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

// A given trailing_text wins even when it is empty. Otherwise the parts are joined, so A and B
// give "A · B"; an empty part still gets its separator.
std::string status_trailing_text(const StatusBarOptions& o) {
    if (o.trailing_text) return *o.trailing_text;
    std::string out;
    for (std::size_t i = 0; i < o.trailing_parts.size(); ++i) {
        if (i > 0) out += " \u00B7 ";
        out += o.trailing_parts[i];
    }
    return out;
}

// Icon number 230 stands for no icon: status_body draws a pill for numbers below it and a plain
// dot for the default case.
StatusToneStyle status_tone_style(const Palette& p, Tone tone) {
    const bool dark = p.dark != 0;
    const Color32 t = p.text;
    switch (tone) {
        case Tone::accent: return {p.accent_strong, mix_color(t, p.accent_strong, dark ? 0.35f : 0.65f), 132};
        case Tone::success: return {p.success, mix_color(t, p.success, dark ? 0.32f : 0.62f), 139};
        case Tone::warning: return {p.warning, mix_color(t, p.warning, dark ? 0.38f : 0.68f), 133};
        case Tone::danger: return {p.danger, mix_color(t, p.danger, dark ? 0.36f : 0.72f), 134};
        default: return {p.text_muted, mix_color(t, p.text_muted, 0.35f), 230};
    }
}

// The right text takes at most half the bar, and the message gets what is left after a gap of up
// to 8. For a pill on a bar from 0 to 400 with w 100 and mw 120, the limit is 292, the text may
// run from 26 to 284, the room is 258 and the pill is 8 + 120 + 26 = 154 wide.
StatusBarGeometry status_bar_geometry(Rect bar, float w, float mw, bool pill) {
    StatusBarGeometry g;
    const float bw = bar.width();
    g.right_width = std::min(std::max(bw, 0.0f) * 0.5f, std::max(w, 0.0f));
    g.gap = g.right_width > 0 ? std::min(bw - g.right_width, 8.0f) : 0;
    const float limit = bar.max.x - g.right_width - g.gap;
    g.text_start = bar.min.x + (pill ? 26 : 14);
    g.text_end = std::min(limit, bar.max.x) - (pill ? 8 : 0);
    g.room = std::max(g.text_end - g.text_start, 0.0f);
    if (pill) {
        const float shown = std::isnan(mw) ? g.room : std::min(mw, g.room);
        const float width = std::min(8 + shown + 26, std::max(limit - bar.min.x, 0.0f));
        // The icon's box ends 19.5 from the left edge, so a pill of 20 or less becomes 0 and
        // status_body leaves it out.
        g.pill_width = width > 20 ? width : 0;
    }
    return g;
}

namespace {

// Alpha is scaled along with the colour because the channels are premultiplied; the result is a
// fainter tint, not a darker colour. A channel of 255 at 0.14 gives 36.
Color32 scale_bytes(Color32 c, float k) {
    const auto s = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * k), 0l, 255l)); };
    return Color32::premultiplied(s(c.r), s(c.g), s(c.b), s(c.a));
}

void status_body(Ui& ui, const StatusBarOptions& o, const Palette& p) {
    auto& ctx = ui.ctx();
    const Response bar = ui.allocate_exact_size(
        {std::max(ui.available_size().x, 0.0f), std::min(std::max(ui.available_size().y, 0.0f), status_bar_height)}, Sense::hover());
    access::WidgetAccessReport rep;
    rep.kind = access::WidgetKind::label;
    rep.label = o.message;
    access::report_widget_access(ctx, bar, rep);
    const Rect r = bar.rect;
    const bool visible = r.intersect(ui.clip_rect()).is_positive();
    float mw = 0, room = 0;
    if (visible) {
        const ui_toolkit::Painter painter = ui.painter();
        const float cy = r.center().y;
        const std::string right = status_trailing_text(o);
        const auto rg = primitives::layout_text(painter, right, detail::monospace(11));
        const StatusToneStyle tone = status_tone_style(p, o.tone);
        const bool pill = tone.icon < 230;
        // Laid out at full length first: this width sizes the pill and later decides whether the
        // message needs a tooltip.
        const auto mg = primitives::layout_text(painter, o.message, detail::proportional(11.5f));
        mw = mg->size.x;
        const StatusBarGeometry g = status_bar_geometry(r, rg->size.x, mw, pill);
        room = g.room;
        if (g.right_width > 0) {
            const Rect area{{r.max.x - g.right_width, r.min.y}, {r.max.x, r.max.y}};
            Ui right_ui = ui.child(area, ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center), o.id.with("performance"));
            // Right text wider than half the bar is cut here instead of running into the message.
            right_ui.set_clip_rect(right_ui.clip_rect().intersect(area));
            const Response lab = right_ui.allocate_exact_size(rg->size, Sense::hover());
            primitives::paint_galley(right_ui.painter(), rg, lab.rect.min, p.text_muted);
        }
        if (pill) {
            if (g.pill_width > 0) {
                const Rect pr{{r.min.x, cy - 10.5f}, {r.min.x + g.pill_width, cy + 10.5f}};
                const bool dark = p.dark != 0;
                painter.rect_filled(pr, ui_toolkit::Rounding::same(6), scale_bytes(tone.marker, dark ? 0.14f : 0.11f));
                primitives::stroke_rect_inside(painter, pr, ui_toolkit::Rounding::same(6), 1,
                                               scale_bytes(tone.marker, dark ? 0.36f : 0.32f));
                icon::paint_icon(static_cast<icon::Icon>(tone.icon), painter, {{r.min.x + 6.5f, cy - 6.5f}, {r.min.x + 19.5f, cy + 6.5f}},
                                 tone.marker);
            }
        } else {
            painter.circle({r.min.x + 3.5f, cy}, 3.2f, tone.marker);
        }
        if (g.room > 4) {
            const auto e = primitives::elide_text(painter, o.message, detail::proportional(11.5f), g.room);
            painter.with_clip({{g.text_start, r.min.y}, {g.text_end, r.max.y}})
                .galley({g.text_start, cy - e.galley->size.y / 2}, e.galley, tone.message);
        }
    }
    // A detail puts the message and itself in the tooltip. Without one, the message is repeated
    // there only if it did not fit, with 0.5 of slack so that a tiny measuring difference does not
    // count as cut. An undrawn bar was not measured and gets no such tooltip.
    std::string hover;
    if (o.detail) hover = o.message + "\n" + *o.detail;
    else if (visible && mw > room + 0.5f) hover = o.message;
    if (!hover.empty()) attach_hover_tooltip(ui, bar, hover);
}

}  // namespace

Response status_bar(Ui& ui, const StatusBarOptions& o) {
    const Palette p = theme::current_theme(ui);
    const Rect outer = ui.max_rect();
    const Rect panel{{outer.min.x, outer.max.y - status_bar_height}, {outer.max.x, outer.max.y}};
    // The background goes first and the border line after the body, since later shapes cover
    // earlier ones. The 0.5 offset centres the line in the panel's top row.
    ui.painter().rect_filled(panel, {}, p.panel);
    Ui body = ui.child({{panel.min.x + 14, panel.min.y}, {panel.max.x - 12, panel.max.y}}, ui_toolkit::Layout::top_down(), o.id);
    status_body(body, o, p);
    ui.painter().line({panel.min.x, panel.min.y + 0.5f}, {panel.max.x, panel.min.y + 0.5f}, {1, p.border});
    return ui.interact(panel, o.id.with("panel"), Sense::hover());
}

}  // namespace zelo_kit::components
