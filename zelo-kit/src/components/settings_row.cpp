/*
 * Draws cards and settings rows in immediate mode, and converts between integer values and slider
 * fractions. A row is measured before it is drawn: show_settings_row picks a layout from the
 * available width, row_text_block works out the text height, and list_row reserves the space and
 * paints into it. Measuring and painting repeat the same font sizes, wrap width and gap, so a
 * change to one must be made in the other. The range functions keep no state and compute in
 * double, where int32 bounds and spans are exact.
 */
#include "zelo-kit/components/settings_row.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dialogs/detail/layout.hpp"
#include "dialogs/detail/modal_area.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {
namespace {

namespace d = dialogs::detail;
using theme::Palette;
using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

// With an icon, 26 points go to the 16 point glyph and a 10 point gap. The floor of 40 keeps
// wrapping workable in a very narrow row: a width of 50 with an icon leaves 24, so 40 is used and
// the text can reach past the given width.
float text_width_for(icon::Icon icon, float width) { return std::max(icon != icon::Icon::None ? width - 26 : width, 40.0f); }

// Icon, then the title over the description, across the width; vertically centred in rh.
void list_row(Ui& ui, const Palette& p, icon::Icon icon, std::string_view title, std::string_view description, float width,
              float height) {
    const float tw = text_width_for(icon, width);
    const auto tg = d::wrapped(ui.ctx(), title, d::body_font(ui, 13), tw);
    const auto dg = description.empty() ? nullptr : d::wrapped(ui.ctx(), description, d::body_font(ui, 11), tw);
    const float th = tg->size.y + (dg ? 2 + dg->size.y : 0);
    // Reserves at least the text's own height, so a height passed in too small still leaves room
    // for both title and description.
    const Rect r = ui.allocate_space({width, std::max(height, th)});
    const ui_toolkit::Painter painter = ui.painter();
    float x = r.min.x;
    // The text block is centred as one piece: a title of 16 and a description of 13 make 31 with
    // the gap, so in a height of 40 it starts 4.5 below the top.
    const float top = r.center().y - th / 2;
    if (icon != icon::Icon::None) {
        icon::paint_icon(icon, painter, Rect{{x, r.center().y - 8}, {x + 16, r.center().y + 8}}, p.accent_strong);
        x += 26;
    }
    painter.galley({x, top}, tg, p.text);
    if (dg) painter.galley({x, top + tg->size.y + 2}, dg, p.text_muted);
    ui.ctx().access_node(ui.next_auto_id(), [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::label;
        n.rect = r;
        n.label = std::string(title);
        if (!description.empty()) n.description = std::string(description);
    }, ui.access_parent());
}

}  // namespace

ui_toolkit::Response show_card(Ui& ui, const std::function<void(Ui&)>& content) {
    const Palette p = theme::current_theme(ui);
    const bool dark = p.dark != 0;
    Color32 fill = p.panel;
    // A dark card takes 72 percent of the panel and 28 percent of the background, alpha included.
    // A panel channel of 40 over a background of 20 gives 34.4 before rounding.
    if (dark) {
        const auto ch = [](std::uint8_t a, std::uint8_t b) { return primitives::round_channel(a * 0.72f + b * 0.28f); };
        fill = Color32::premultiplied(ch(p.panel.r, p.background.r), ch(p.panel.g, p.background.g), ch(p.panel.b, p.background.b),
                                      ch(p.panel.a, p.background.a));
    }
    d::FrameLook look;
    look.fill = fill;
    look.stroke = {1, p.border.linear_multiply(dark ? 0.8f : 0.92f)};
    look.margin = {14, 14, 11, 11};
    look.rounding = ui_toolkit::Rounding::same(10);
    const Rect r = d::frame(ui, look, content, ui.available_size().x);
    // Only the rect is filled in; the other fields keep their defaults, so a caller can't read
    // clicks or hover from a card.
    ui_toolkit::Response out;
    out.rect = r;
    return out;
}

// A description needs more room, so it moves the breakpoint from 300 to 440. A width of 400 with a
// description stacks, while 500 stays side by side with a text estimate of 240. A width equal to
// the breakpoint is not stacked.
SettingsRowLayout settings_row_layout(float available, bool has_description) {
    const float breakpoint = has_description ? 440 : 300;
    if (available < breakpoint) return {true, available, 0};
    const float w = std::max(available, 120.0f);
    return {false, w, std::max(0.48f * w, 120.0f)};
}

float settings_row_height(float text_height, float interaction_height) {
    return std::max(std::max(interaction_height, text_height), 28.0f);
}

// Must add up the same parts as list_row, or the row height no longer fits what is painted: 16 for
// the title, 2 for the gap and 13 for the description give 31.
float row_text_block(Ui& ui, icon::Icon icon, std::string_view title, std::string_view description, float width) {
    const float tw = text_width_for(icon, width);
    float h = d::wrapped(ui.ctx(), title, d::body_font(ui, 13), tw)->size.y;
    if (!description.empty()) h += 2 + d::wrapped(ui.ctx(), description, d::body_font(ui, 11), tw)->size.y;
    return h;
}

ui_toolkit::Response show_settings_row(Ui& ui, icon::Icon icon, std::string_view title, std::string_view description,
                                       const SettingsControl& control) {
    const Palette p = theme::current_theme(ui);
    const float available = ui.available_size().x;
    const SettingsRowLayout l = settings_row_layout(available, !description.empty());
    ui_toolkit::Response out;
    if (l.stacked) {
        out.rect = d::fixed_width(ui, available, ui_toolkit::Layout::top_down(), [&](Ui& col) {
            // Vertical spacing is zeroed so that the 8 points added below are the whole gap
            // between the text and the control.
            col.set_spacing({col.spacing().x, 0});
            list_row(col, p, icon, title, description, available, row_text_block(col, icon, title, description, available));
            col.add_space(8);
            d::row_box(col, {available, std::max(d::interaction_height, 32.0f)}, control,
                       ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center));
        });
        return out;
    }
    // The control's width is unknown until it has drawn itself, so the height is measured with the
    // estimated text width. list_row later wraps at the width really left, and the number of lines
    // can differ from this estimate.
    const float h = row_text_block(ui, icon, title, description, l.text_estimate);
    const float rh = settings_row_height(h, d::interaction_height);
    out.rect = d::row_box(ui, {l.row_width, rh}, [&](Ui& row) {
        // The layout runs right to left, so the control comes first and takes the right edge. Only
        // then is the remaining width known.
        control(row);
        // Tops up the row's own spacing to 12 points: a spacing of 8 adds 4, and 12 or more adds
        // nothing.
        row.add_space(d::round_32(std::max(12 - row.spacing().x, 0.0f)));
        // The floor of 60 holds even when the control has used up the row, in which case the text
        // area overlaps the control.
        const float rest = std::max(row.available_size().x - row.spacing().x, 60.0f);
        // The text takes the rest on the left.
        Ui left = row.child(Rect{row.max_rect().min, {row.max_rect().min.x + rest, row.max_rect().max.y}},
                            ui_toolkit::Layout::left_to_right(ui_toolkit::Align::center));
        list_row(left, p, icon, title, description, rest, rh);
    }, ui_toolkit::Layout::right_to_left(ui_toolkit::Align::center));
    return out;
}

SettingsRowSpec settings_row_spec(SettingsRowKind kind) {
    using I = icon::Icon;
    // There is no default case, which lets compilers warn when a new kind is left out. A value
    // outside the enumerators falls through to the blank spec below.
    switch (kind) {
        case SettingsRowKind::follow_playhead: return {"menu.follow_playhead", "settings.follow_desc", I(46)};
        case SettingsRowKind::try_groove: return {"startup.try_groove", "startup.try_groove_desc", I(115)};
        case SettingsRowKind::auto_separate: return {"menu.auto_separate", "settings.separate_desc", I(43)};
        case SettingsRowKind::chord_display: return {"menu.chord_sub", "settings.chord_desc", I(115)};
        case SettingsRowKind::accent: return {"menu.accent_sub", "settings.accent_desc", I(99)};
        case SettingsRowKind::audition: return {"menu.audition_toggle", "settings.audition_desc", I(116)};
        case SettingsRowKind::open_project: return {"startup.open_project", "startup.open_project_desc", I(50)};
        case SettingsRowKind::language: return {"settings.lang_label", "settings.lang_desc", I(196)};
        case SettingsRowKind::open_audio: return {"startup.open_audio", "startup.open_audio_desc", I(57)};
        case SettingsRowKind::theme: return {"menu.theme_sub", "settings.theme_desc", I(202)};
    }
    return {"", "", I::None};
}

// The translated description, not its key, reaches the row, so a description that translates to
// nothing also selects the narrower breakpoint.
ui_toolkit::Response show_settings_row_of(Ui& ui, SettingsRowKind kind, const i18n::Catalog& catalog,
                                          const SettingsControl& control) {
    const SettingsRowSpec s = settings_row_spec(kind);
    return show_settings_row(ui, s.icon, i18n::translate(catalog, s.title_key), i18n::translate(catalog, s.description_key),
                             control);
}

// Equal bounds are allowed and give a span of 0, which the functions below test for. Subtracting
// in double matters: the full int32 range spans 4294967295, which would overflow an int32.
std::optional<ValueRange> ValueRange::make(std::int32_t minimum, std::int32_t maximum) {
    if (minimum > maximum) return std::nullopt;
    return ValueRange{double(minimum), double(maximum), double(maximum) - double(minimum), minimum, maximum};
}

namespace {
// The limits are tested before the cast because converting NaN or an out of range double to an
// integer is undefined behaviour.
std::int32_t saturate_trunc(double x) {
    if (std::isnan(x)) return 0;
    if (x >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (x <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::trunc(x));
}
}  // namespace

// Out of range values are clamped first, and a zero span returns 0 before the division. In a range
// of -10 to 30, the value 0 gives 10 / 40 = 0.25.
float range_value_to_fraction(const ValueRange& r, std::int32_t value) {
    const double v = std::clamp(double(value), r.min, r.max);
    if (r.span == 0) return 0;
    return static_cast<float>(std::clamp((v - r.min) / r.span, 0.0, 1.0));
}

std::optional<std::int32_t> range_fraction_to_value(const ValueRange& r, double f) {
    if (!std::isfinite(f)) return std::nullopt;
    if (f <= 0) return r.min_value;
    if (f >= 1) return r.max_value;
    const std::int32_t v = saturate_trunc(r.min + f * r.span);
    if (v < r.min_value) return r.min_value;
    if (v > r.max_value) return r.max_value;
    return v;
}

std::optional<std::int32_t> range_drag_to_value(const ValueRange& r, std::int32_t current, double delta) {
    if (delta == 0 || !std::isfinite(delta) || r.span == 0) return std::nullopt;
    const double x = std::clamp(double(current), r.min, r.max) + delta * r.span;
    if (x <= r.min) return r.min_value;
    if (x >= r.max) return r.max_value;
    return std::clamp(saturate_trunc(x), r.min_value, r.max_value);
}

}  // namespace zelo_kit::components
