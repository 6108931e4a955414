/*
 * Holds the layout helpers that the components share: fonts, tone colours, a text label, and
 * containers that run a callback in a child Ui. The containers follow one pattern: work out a rect
 * from the parent's cursor and direction, open a child there, run the content, then claim the
 * resulting rect with allocate_rect. That last step is what moves the parent on; without it the
 * next widget would be laid over the content. show_frame also paints a background, whose size is
 * known only once the content has run.
 */
#include "kit_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/primitives/text.hpp"

namespace zelo_kit::components::detail {

using ui_toolkit::Layout;
using ui_toolkit::Sense;
using ui_toolkit::text::FontFamily;

FontId proportional(float size) { return {size, FontFamily::proportional()}; }
FontId monospace(float size) { return {size, FontFamily::monospace()}; }
FontId strong(float size) { return {size, fonts::emphasis_family()}; }

// icon_tile.cpp holds the same mapping in a function of its own; changing one alone would give
// tiles and badges different colours for one tone.
Color32 tone_color(const theme::Palette& p, theme::Tone tone) {
    switch (tone) {
        case theme::Tone::accent: return p.accent_strong;
        case theme::Tone::success: return p.success;
        case theme::Tone::warning: return p.warning;
        case theme::Tone::danger: return p.danger;
        default: return p.text_muted;
    }
}

// Gives icon numbers in the form status_badge takes, all below its no-icon bound of 230. Accent
// and neutral share the default.
std::uint8_t tone_default_icon(theme::Tone tone) {
    switch (tone) {
        case theme::Tone::success: return 131;
        case theme::Tone::warning: return 133;
        case theme::Tone::danger: return 134;
        default: return 132;
    }
}

Response text_label(Ui& ui, std::string_view text, const FontId& font, Color32 color, bool wrap) {
    // Infinite width keeps unwrapped text from being broken to fit; the floor of 1 keeps wrapping
    // defined when no room is left.
    const float width = wrap ? std::max(ui.available_size().x, 1.0f) : std::numeric_limits<float>::infinity();
    auto galley = ui.ctx().layout(text, font, width);
    Response r = ui.allocate_exact_size(galley->size, Sense::hover());
    if (!ui.enabled()) color = color.gamma_multiply(ui.style().disabled_opacity);
    primitives::paint_galley(ui.painter(), galley, r.rect.min, color);
    // The dot between two links is no text to read out ("middle dot").
    if (text == "\u00B7") return r;
    ui.ctx().access_node(
        r.id,
        [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::label;
            n.rect = r.rect;
            n.enabled = ui.enabled();
            n.label = std::string(text);
        },
        r.access_parent);
    return r;
}

}  // namespace zelo_kit::components::detail
namespace zelo_kit::components {
using detail::Color32; using detail::Rect; using detail::Response; using detail::Ui; using detail::Vec2; using ui_toolkit::Layout; using ui_toolkit::Sense;
ui_toolkit::Response show_frame(ui_toolkit::Ui& ui, const Frame& s, const std::function<void(Ui&)>& content) {
    const ui_toolkit::Painter painter = ui.painter();
    // Reserved before the content runs so that shadow and fill end up behind it, the shadow
    // lowest. Without a shadow its slot stays empty.
    const auto shadow_slot = painter.add(ui_toolkit::NoShape{});
    const auto fill_slot = painter.add(ui_toolkit::NoShape{});
    const Vec2 avail = ui.available_size();
    Rect outer = Rect::from_min_size(ui.cursor(), avail);
    // In a right-to-left parent the cursor marks the right end of the free room, so the rect runs
    // from the left edge up to it.
    if (ui.layout().main == ui_toolkit::Direction::right_to_left) outer = {{ui.max_rect().min.x, ui.cursor().y}, {ui.cursor().x, ui.max_rect().max.y}};
    const float stroke = s.stroke_width > 0 ? s.stroke_width : 0;
    Rect inner{{outer.min.x + s.margin_left + stroke, outer.min.y + s.margin_top + stroke},
               {outer.max.x - s.margin_right - stroke, outer.max.y - s.margin_bottom - stroke}};
    // Margins wider than the room leave a width of 0, but a height that runs out becomes
    // unbounded, so content can still flow downwards. The negated tests catch NaN as well.
    if (!(inner.max.x > inner.min.x)) inner.max.x = inner.min.x;
    if (!(inner.max.y > inner.min.y)) inner.max.y = std::numeric_limits<float>::infinity();
    Ui child = ui.child(inner, Layout::top_down());
    content(child);
    const Rect used = child.min_rect();
    // Like the toolkit's frames, the stroke adds to the margins.
    const float sw = s.stroke_width > 0 ? s.stroke_width : 0;
    // The frame wraps what the content used, not the room offered: content 100 wide with margins
    // of 8 and a stroke of 1 gives 118.
    const Rect frame{{used.min.x - s.margin_left - sw, used.min.y - s.margin_top - sw},
                     {used.max.x + s.margin_right + sw, used.max.y + s.margin_bottom + sw}};
    if (s.shadow && s.shadow->color.a > 0) {
        const Vec2 off{float(s.shadow->offset_x), float(s.shadow->offset_y)};
        // A positive shadow_blur in the frame overrides the blur of the shadow itself.
        painter.set(shadow_slot, ui_toolkit::ShadowShape{frame, s.rounding, s.shadow_blur > 0 ? s.shadow_blur : float(s.shadow->blur),
                                                         float(s.shadow->spread), off, s.shadow->color});
    }
    painter.set(fill_slot, ui_toolkit::RectShape{frame, s.rounding, s.fill, {}});
    if (s.stroke_width > 0 && s.stroke.a > 0) primitives::stroke_rect_inside(painter, frame, s.rounding, s.stroke_width, s.stroke);
    return ui.allocate_rect(frame, Sense::hover(), child.id());
}

}  // namespace zelo_kit::components
namespace zelo_kit::components::detail {

// One row of button text plus 10: a row height of 14 gives 24.
float line_height(const Ui& ui) {
    return ui.ctx().fonts([&](ui_toolkit::text::Fonts& f) { return f.row_height(ui.style().font(ui_toolkit::TextStyle::button)); }) + 10;
}

// The parent is charged exactly width, however narrow or wide the content turns out, which is what
// keeps columns aligned. A given height is a minimum: taller content still grows the claimed rect.
Response fixed_width(Ui& ui, float width, Layout layout, const std::function<void(Ui&)>& content, std::optional<float> height) {
    const Vec2 start = ui.cursor();
    const bool rtl = ui.layout().main == ui_toolkit::Direction::right_to_left;
    const float x0 = rtl ? start.x - width : start.x;
    float top = start.y, bottom = ui.max_rect().max.y;
    // Within a row the child starts at the row's top rather than at the cursor, so it can align
    // itself over the full height.
    if (ui.layout().horizontal()) top = ui.max_rect().min.y;
    // Without this, a row inside a column would stretch to the bottom of the parent and centre its
    // items in all that space.
    if (!height && layout.horizontal() && !ui.layout().horizontal()) height = line_height(ui);
    if (height) bottom = top + *height;
    const Rect max{{x0, top}, {x0 + width, std::max(bottom, top)}};
    Ui child = ui.child(max, layout);
    content(child);
    Rect used = child.min_rect();
    used.min.x = x0;
    used.max.x = x0 + width;
    if (!(used.max.y >= used.min.y)) used.max.y = used.min.y;
    if (height) used = used.union_with({{x0, top}, {x0 + width, top + *height}});
    return ui.allocate_rect(used, Sense::hover(), child.id());
}

// Unlike fixed_width, it offers the room left from the cursor on and claims the width the content
// used, apart from the rows widened below.
Response child_at_cursor(Ui& ui, Layout layout, std::optional<float> height, const std::function<void(Ui&)>& content) {
    const Vec2 avail = ui.available_size();
    Rect r;
    switch (ui.layout().main) {
        case ui_toolkit::Direction::right_to_left:
            r = {{ui.max_rect().min.x, ui.max_rect().min.y}, {ui.cursor().x, ui.max_rect().max.y}};
            break;
        case ui_toolkit::Direction::left_to_right:
            r = {{ui.cursor().x, ui.max_rect().min.y}, {ui.max_rect().max.x, ui.max_rect().max.y}};
            break;
        default: r = Rect::from_min_size(ui.cursor(), avail); break;
    }
    if (!height && layout.horizontal() && !ui.layout().horizontal()) height = line_height(ui);
    if (height) r.max.y = r.min.y + *height;
    Ui child = ui.child(r, layout);
    content(child);
    Rect used = child.min_rect();
    // Holds the claimed height to at least the one asked for, so the 28 high rows of
    // shortcut_row_layout stay even when their content is lower.
    if (height) used = used.union_with({{used.min.x, r.min.y}, {used.max.x, r.max.y}});
    // Besides right-to-left layouts, a vertically centred row inside a column claims its full
    // width too.
    if (layout.main == ui_toolkit::Direction::right_to_left ||
        (layout.horizontal() && layout.cross == ui_toolkit::Align::center && !ui.layout().horizontal())) {
        // A right-to-left row takes its whole width, so that the parent keeps it at the edge.
        used = used.union_with({{r.min.x, used.min.y}, {r.max.x, used.max.y}});
    }
    return ui.allocate_rect(used, Sense::hover(), child.id());
}

// The clamp keeps k from brightening the colour or turning it negative.
Color32 faded(Color32 c, float k) {
    k = std::clamp(k, 0.0f, 1.0f);
    return c.gamma_multiply(k);
}

}  // namespace zelo_kit::components::detail
