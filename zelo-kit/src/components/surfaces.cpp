/*
 * Draws the flat building blocks of a page: progress bars, section headings, icon rows, tone
 * tiles, status tags and separators, and works out widths for controls. The drawing functions take
 * space from the Ui they are given and paint into the rectangle they get back, while colours,
 * segments and widths come from small functions that paint nothing. Progress bars keep animation
 * state in the context under ids derived from the parent's id and the bar's own, so those ids must
 * stay the same from frame to frame. An icon number of 230 or more means no icon in headings and
 * rows.
 */
#include "zelo-kit/components/surfaces.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit_layout.hpp"
#include "zelo-kit/access/widget_report.hpp"
#include "zelo-kit/animation/cycle.hpp"
#include "zelo-kit/animation/transition.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/i18n/text_values.hpp"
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

namespace {

// Clamped before the cast, since a value above 255 would wrap round to a small radius. lround
// takes halves away from zero, so 4.5 becomes 5.
std::uint8_t round_radius(float r) { return static_cast<std::uint8_t>(std::clamp(std::lround(r), 0l, 255l)); }

}  // namespace

// The text serves as the id, so two bars made from the same text under one parent share their fill
// animation. NaN and infinite fractions become 0, because clamp would let NaN through.
ProgressBarOptions simple_progress_options(std::string_view text, float fraction) {
    ProgressBarOptions o;
    o.id = Id::from_name(text);
    o.fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    o.height = 6;
    o.tone = Tone::accent;
    return o;
}

Color32 progress_tone_color(const Palette& p, Tone tone) {
    switch (tone) {
        case Tone::accent: return p.accent;
        case Tone::success: return p.success;
        case Tone::warning: return p.warning;
        case Tone::danger: return p.danger;
        default: return p.text_muted;
    }
}

// Returns the start and end of the fill as parts of the track. A busy segment is 0.3 long and
// slides in from beyond the left edge until it has left on the right: phase 0 gives an empty 0 to
// 0, phase 0.1 gives 0 to 0.13, phase 0.5 gives 0.35 to 0.65. When motion is off it rests at that
// middle position.
ProgressSegment progress_segment(bool busy, bool running, float phase, float shown_fill) {
    if (busy) {
        const float s = running ? phase * 1.3f - 0.3f : 0.35f;
        return {std::max(s, 0.0f), std::min(s + 0.3f, 1.0f)};
    }
    return {0, std::clamp(shown_fill, 0.0f, 1.0f)};
}

Response show_progress_bar(Ui& ui, const ProgressBarOptions& o) {
    const Palette p = theme::current_theme(ui);
    auto& ctx = ui.ctx();
    const Id id = ui.id().with(o.id.value());
    const bool reduced = p.reduced_motion != 0;
    // A busy bar has no amount to show, so it skips the fill animation and takes its segment from
    // the cycle further down.
    const float shown = o.busy ? 0.0f
                               : animation::animate_value(animation::progress_fill, ctx, id.with("fill"), o.fraction, reduced, false).value;
    return detail::child_at_cursor(ui, Layout::top_down(), std::nullopt, [&](Ui& body) {
        body.set_spacing({body.spacing().x, 5});
        std::optional<std::string> value = o.value_text;
        // A caller's value_text has priority over the computed percentage.
        if (!value && o.show_percent && !o.busy) {
            const double pct = std::round(double(o.fraction) * 100);
            // The fraction is not clamped here, so 1.2 reads as 120. Negative values and NaN both
            // fail the pct > 0 test and give 0, and large ones stop at the 32-bit maximum, because
            // converting an out-of-range double to an integer is undefined.
            const std::uint32_t v = !(pct > 0) ? 0u : pct >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(pct);
            std::uint8_t lang = i18n::active_language(ctx);
            if (lang > 9) lang = 0;
            value = i18n::format_percent(lang, v);
        }
        const float width = std::max(body.available_size().x, 32.0f);
        if (value || o.title) {
            const Response row = body.allocate_exact_size({width, 16}, Sense::hover());
            const ui_toolkit::Painter painter = body.painter();
            float reserved = 0;
            const float cy = row.rect.center().y;
            if (value) {
                const auto g = primitives::layout_text(painter, *value, detail::monospace(11.5f));
                primitives::paint_galley(painter, g, {row.rect.max.x - g->size.x, cy - g->size.y / 2}, p.text_muted);
                reserved = g->size.x + 8;
            }
            if (o.title) {
                // The value is measured first and the title gets the rest: with a width of 200 and
                // a value 30 wide, 162 is left after the gap of 8. The floor of 16 keeps the
                // elision width positive.
                const auto e = primitives::elide_text(painter, *o.title, proportional(12), std::max(width - reserved, 16.0f));
                primitives::paint_galley(painter, e.galley, {row.rect.min.x, cy - e.galley->size.y / 2}, p.text);
            }
        }
        const Response bar = body.allocate_exact_size({width, o.height}, Sense::hover());
        access::WidgetAccessReport rep;
        rep.kind = access::WidgetKind::progress_indicator;
        rep.label = o.title ? o.title : o.access_label;
        // Without a value the indicator is reported as busy with no known amount.
        if (!o.busy) rep.value = std::round(double(o.fraction) * 100);
        access::report_widget_access(ctx, bar, rep);
        const ui_toolkit::Painter painter = body.painter();
        const Rect r = bar.rect;
        const float radius = round_radius(o.height * 0.5f);
        painter.rect_filled(r, Rounding::same(radius), mix_color(p.panel, p.border, p.dark ? 0.42f : 0.48f));
        const bool running = body.enabled() && !reduced;
        const float phase = o.busy ? animation::cycle_phase(1.2f, ctx, id.with("busy"), reduced, running && o.busy) : 0.0f;
        const ProgressSegment seg = progress_segment(o.busy, running, phase, shown);
        const float w = r.width();
        float fill_w = std::max(seg.end - seg.start, 0.0f) * w;
        // Nothing visible to fill, so just the track remains. The sheen's cycle is still called,
        // with the same false that the call below passes when there is no sheen.
        if (fill_w <= 0.5f) {
            animation::cycle_phase(1.35f, ctx, id.with("sheen"), reduced, false);
            return;
        }
        const float x0 = r.min.x + seg.start * w;
        // Widens a tiny fill to the bar's height so that its rounded ends keep their shape: 1% of
        // 200 is 2 wide but is drawn 6 wide at height 6. A busy segment is left alone, as it has
        // to shrink to nothing at the edges.
        if (!o.busy) fill_w = std::max(fill_w, std::min(w, o.height));
        const Color32 tone = progress_tone_color(p, o.tone);
        const Rect fill{{x0, r.min.y}, {x0 + fill_w, r.max.y}};
        if (o.height >= 5)
            painter.rect_filled(fill.expand(1.5f), Rounding::same(round_radius(radius + 1.5f)), tone.linear_multiply(0.18f));
        painter.rect_filled(fill, Rounding::same(radius), tone);
        // The sheen runs while the animated fill is still more than 0.002 away from its target,
        // and stops once it arrives.
        const bool sheen = !o.busy && running && shown >= 0.01f && shown < 0.995f && std::fabs(shown - o.fraction) > 0.002f &&
                           fill_w > 14;
        const float sp = animation::cycle_phase(1.35f, ctx, id.with("sheen"), reduced, sheen);
        if (sheen) {
            // The band starts just left of the fill and ends just right of it, clipped to the
            // fill. For a fill of 100 it is 34 wide, and its left edge moves from 34 before the
            // fill's start to 100 after it.
            const float sw = std::clamp(0.34f * fill_w, 16.0f, 72.0f);
            const float left = (fill_w + sw) * sp + x0 - sw;
            const ui_toolkit::Painter clipped = painter.with_clip(fill);
            clipped.rect_filled({{left, r.min.y}, {left + sw, r.max.y}}, Rounding::same(radius),
                                p.dark ? Color32::premultiplied(64, 64, 64, 64) : Color32::premultiplied(96, 96, 96, 96));
            // A bright tip up to 4 wide marks the leading edge of the fill.
            const float ex = std::max(x0 + fill_w - 4, x0);
            clipped.rect_filled({{ex, r.min.y}, {ex + std::min(fill_w, 4.0f), r.max.y}}, {}, Color32::premultiplied(90, 90, 90, 90));
        }
    });
}

// The small form runs icon, title, then trailing content in the space left over. The large form
// shows no icon and uses a muted eyebrow. An empty trailing function must be tested before it is
// called, as std::function throws otherwise.
Response settings_section(Ui& ui, const SettingsSectionOptions& o, const std::function<void(Ui&)>& trailing) {
    const Palette p = theme::current_theme(ui);
    const float width = ui.available_size().x;
    return detail::fixed_width(ui, width, Layout::top_down(), [&](Ui& col) {
        col.set_spacing({col.spacing().x, o.large ? 4.0f : 2.0f});
        if (o.eyebrow) detail::text_label(col, *o.eyebrow, proportional(10.5f), o.large ? p.text_muted : p.accent_strong);
        const auto title_font = primitives::heading_font(col.style(), o.large ? 22 : 15.5f);
        detail::child_at_cursor(col, Layout::left_to_right(Align::center), std::nullopt, [&](Ui& row) {
            if (!o.large) {
                if (o.icon < 230) {
                    const Response slot = row.allocate_exact_size({14, 14}, Sense::hover());
                    const Vec2 c = slot.rect.center();
                    icon::paint_icon(static_cast<icon::Icon>(o.icon), row.painter(), {{c.x - 6.75f, c.y - 6.75f}, {c.x + 6.75f, c.y + 6.75f}},
                                     p.accent_strong);
                    row.add_space(2);
                }
                detail::text_label(row, o.title, title_font, p.text);
                if (trailing) detail::child_at_cursor(row, Layout::right_to_left(Align::center), std::nullopt, trailing);
            } else {
                // Trailing content is placed first from the right, so it takes its width before
                // the title; the nested left-to-right child then starts the title at the left of
                // what remains.
                detail::child_at_cursor(row, Layout::right_to_left(Align::center), std::nullopt, [&](Ui& rtl) {
                    if (trailing) trailing(rtl);
                    detail::child_at_cursor(rtl, Layout::left_to_right(Align::center), std::nullopt,
                                            [&](Ui& ltr) { detail::text_label(ltr, o.title, title_font, p.text); });
                });
            }
        });
        if (o.description) detail::text_label(col, *o.description, proportional(12), p.text_muted);
        if (o.divider) {
            col.add_space(6);
            const Response line = col.allocate_exact_size({col.available_size().x, 1}, Sense::hover());
            const float y = line.rect.center().y;
            col.painter().line({line.rect.min.x, y}, {line.rect.max.x, y}, {1, p.border});
        }
    });
}

// The 26 is the icon's 16 plus the row spacing of 10 set in list_row, so these change together. A
// width of 300 with an icon leaves 274 for text.
float row_text_width(float width, std::uint8_t icon) { return std::max(width - (icon < 230 ? 26.0f : 0.0f), 40.0f); }

// Measures ahead of drawing with the fonts, text width and gap of 2 that list_row uses. If one
// side changes alone, the allocated height no longer matches the drawn text.
float row_text_block(Ui& ui, const Palette&, std::uint8_t icon, std::string_view title, std::string_view description, float width) {
    const float tw = row_text_width(width, icon);
    const float th = ui.ctx().layout(title, proportional(13), tw)->size.y;
    const float dh = description.empty() ? 0.0f : ui.ctx().layout(description, proportional(11), tw)->size.y + 2;
    return std::max(th + dh, icon < 230 ? 24.0f : 0.0f);
}

// The height has to be known before the space is allocated, so the text is measured first and then
// drawn in a child over the allocated rectangle. The returned response covers the whole row.
Response list_row(Ui& ui, const Palette& p, std::uint8_t icon, std::string_view title, std::string_view description, float width) {
    const float height = row_text_block(ui, p, icon, title, description, width);
    const float tw = row_text_width(width, icon);
    const Response r = ui.allocate_exact_size({width, height}, Sense::hover());
    Ui row = ui.child(r.rect, Layout::left_to_right(Align::center));
    row.set_spacing({10, 0});
    if (icon < 230) {
        const Response slot = row.allocate_exact_size({16, 16}, Sense::hover());
        const Vec2 c = slot.rect.center();
        icon::paint_icon(static_cast<icon::Icon>(icon), row.painter(), {{c.x - 7.5f, c.y - 7.5f}, {c.x + 7.5f, c.y + 7.5f}}, p.accent_strong);
    }
    detail::fixed_width(row, tw, Layout::top_down(), [&](Ui& col) {
        col.set_spacing({0, 2});
        detail::text_label(col, title, proportional(13), p.text, true);
        if (!description.empty()) detail::text_label(col, description, proportional(11), p.text_muted, true);
    });
    return r;
}

// Neutral is handled apart because its tile uses the plain panel and border colours, while other
// tones tint both with their own colour.
ToneTileColors tone_icon_colors(const Palette& p, Tone tone) {
    const bool dark = p.dark != 0;
    if (tone == Tone::neutral) return {dark ? mix_color(p.panel, p.surface, 0.55f) : p.panel, p.border, p.text_muted};
    const Color32 t = detail::tone_color(p, tone);
    return {mix_color(p.panel, t, dark ? 0.15f : 0.09f), mix_color(p.border, t, dark ? 0.34f : 0.24f), t};
}

void tone_icon(Ui& ui, const Palette& p, std::uint8_t icon, Tone tone) {
    const Response r = ui.allocate_exact_size({34, 34}, Sense::hover());
    const ToneTileColors c = tone_icon_colors(p, tone);
    const ui_toolkit::Painter painter = ui.painter();
    painter.rect_filled(r.rect, Rounding::same(8), c.fill);
    primitives::stroke_rect_inside(painter, r.rect, Rounding::same(8), 1, c.stroke);
    const Vec2 m = r.rect.center();
    icon::paint_icon(static_cast<icon::Icon>(icon), painter, {{m.x - 8.25f, m.y - 8.25f}, {m.x + 8.25f, m.y + 8.25f}}, c.glyph);
}

// from_unmultiplied multiplies by alpha itself, so the channels are first turned back to straight
// ones; otherwise a translucent tone would be darkened twice. An alpha of 20 out of 255 is about
// 8%.
Color32 status_tag_fill(const Palette& p, Tone tone) {
    const Color32 t = detail::tone_color(p, tone);
    std::uint8_t straight[4];
    t.to_unmultiplied(straight);
    return Color32::from_unmultiplied(straight[0], straight[1], straight[2], 20);
}

// The text is measured first and padded by 7 at the sides and 3 above and below. It is painted as
// a galley, so its label is reported by hand.
Response status_tag(Ui& ui, std::string_view text, Tone tone) {
    const Palette p = theme::current_theme(ui);
    const Color32 t = detail::tone_color(p, tone);
    const auto g = ui.ctx().layout(text, proportional(11));
    const Response r = ui.allocate_exact_size({g->size.x + 14, g->size.y + 6}, Sense::hover());
    ui.painter().rect_filled(r.rect, Rounding::same(6), status_tag_fill(p, tone));
    primitives::paint_galley(ui.painter(), g, r.rect.center() - g->size * 0.5f, t);
    access::WidgetAccessReport rep;
    rep.kind = access::WidgetKind::label;
    rep.label = std::string(text);
    access::report_widget_access(ui.ctx(), r, rep);
    return r;
}

void separator_line(Ui& ui) {
    const Palette p = theme::current_theme(ui);
    const Response r = ui.allocate_exact_size({ui.available_size().x, 1}, Sense::hover());
    const float y = r.rect.center().y;
    ui.painter().line({r.rect.min.x, y}, {r.rect.max.x, y}, {1, p.border.linear_multiply(0.55f)});
}

float sum_text_widths(const ui_toolkit::Painter& painter, std::span<const std::string> texts, const ui_toolkit::text::FontId& font,
                      float start) {
    for (const std::string& t : texts) start += primitives::text_width(painter, t, font);
    return start;
}

// Adds 14 of padding per label and 1 between neighbours: three labels totalling 90 give 90 + 42 +
// 2 = 134. The empty case returns early because n - 1 would make the result -1.
float label_text_width(Ui& ui, std::span<const std::string> texts) {
    if (texts.empty()) return 0;
    ui_toolkit::text::FontId font{14, ui_toolkit::text::FontFamily::proportional()};
    if (auto it = ui.style().text_styles.find(ui_toolkit::TextStyle::button); it != ui.style().text_styles.end()) font = it->second;
    const float n = static_cast<float>(texts.size());
    return sum_text_widths(ui.painter(), texts, font, 0) + 14 * n + (n - 1);
}

// Picks an upper limit, then clamps the preferred width to it. The limit is the available width,
// at least 24; if that is not finite, the preferred width raised to the minimum; failing both,
// 240. With 200 available, 300 preferred and a minimum of 120 the result is 200. A preferred width
// that is not finite fills the limit, and a NaN minimum means there is none.
float resolve_control_width_in(float avail, float preferred, float minimum) {
    const bool min_ok = !std::isnan(minimum);
    float limit;
    if (std::isfinite(avail)) limit = std::max(avail, 24.0f);
    else if (std::isfinite(preferred)) limit = min_ok ? std::max(minimum, preferred) : preferred;
    else limit = min_ok ? std::max(minimum, 240.0f) : 240.0f;
    const float wanted = std::isfinite(preferred) ? preferred : limit;
    // The limit beats the minimum: with 80 available and a minimum of 120 the result is 80.
    // Capping the lower bound also keeps it from exceeding the upper one, which std::clamp does
    // not allow.
    const float lo = min_ok ? std::min(minimum, limit) : -std::numeric_limits<float>::infinity();
    return std::clamp(wanted, std::min(lo, limit), limit);
}

float resolve_control_width(const Ui& ui, float preferred, float minimum) {
    return resolve_control_width_in(ui.available_size().x, preferred, minimum);
}

}  // namespace zelo_kit::components
