/*
 * Supplies the dialogs' layout helpers: framed boxes, fixed-width columns, fonts, wrapped labels,
 * tone colours and coordinate rounding. The containers open a child ui, run the content, then
 * allocate the resulting rectangle in the parent, so the parent's cursor advances only once the
 * size is known. Text is wrapped by inserting line breaks before layout, with words kept whole and
 * CJK characters separable, and galley_label then paints the result and reports the original
 * string to accessibility.
 */
#include "dialogs/detail/layout.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base-core/unicode_text.hpp"
#include "zelo-kit/primitives/paint.hpp"

namespace zelo_kit::dialogs::detail {

using ui_toolkit::Layout;
using ui_toolkit::Sense;

// Returns the outer rectangle, margins included. With a width the box is exactly that wide
// whatever the content needs; without one it shrinks to the content.
Rect frame(Ui& ui, const FrameLook& look, const std::function<void(Ui&)>& content, std::optional<float> width,
           Layout layout) {
    const ui_toolkit::Painter painter = ui.painter();
    // Empty shapes reserve places in the paint order before the content is drawn. Shadow and fill
    // depend on the final size, yet must lie beneath the content, shadow lowest; adding them
    // afterwards would cover it.
    const auto shadow_slot = look.shadow ? std::optional(painter.add(ui_toolkit::NoShape{})) : std::nullopt;
    const auto fill_slot = painter.add(ui_toolkit::NoShape{});
    Rect outer{};
    ui.scope([&](Ui& box) {
        const Rect max = box.max_rect();
        const Vec2 start = box.cursor();
        const float outer_w = width ? *width : max.max.x - start.x;
        const Rect inner_max{{start.x + look.margin.left, start.y + look.margin.top},
                             {start.x + outer_w - look.margin.right, max.max.y - look.margin.bottom}};
        Ui inner = box.child(inner_max, layout);
        content(inner);
        const Rect used = inner.min_rect();
        outer = Rect{start, {used.max.x + look.margin.right, used.max.y + look.margin.bottom}};
        if (width) outer.max.x = start.x + *width;
        // Empty content still leaves a box as high as its top and bottom margins.
        outer.max.y = std::max(outer.max.y, start.y + look.margin.top + look.margin.bottom);
        box.allocate_rect(outer, Sense::hover(), box.id().with("frame"));
    });
    if (look.fill.a > 0 || !look.fill.is_transparent())
        painter.set(fill_slot, ui_toolkit::RectShape{outer, look.rounding, look.fill, {}});
    // Painted after the content, so the border stays visible where content reaches the edge.
    if (look.stroke.visible()) primitives::stroke_rect_inside(painter, outer, look.rounding, look.stroke.width, look.stroke.color);
    if (shadow_slot) {
        ui_toolkit::ShadowShape s = *look.shadow;
        s.rect = outer;
        painter.set(*shadow_slot, s);
    }
    return outer;
}

// Reserves exactly the given width and takes only the height from the content, so neighbours do
// not shift when the content is narrower or wider.
Rect fixed_width(Ui& ui, float width, Layout layout, const std::function<void(Ui&)>& content) {
    Rect used{};
    ui.scope([&](Ui& box) {
        const Vec2 start = box.cursor();
        const Rect max = box.max_rect();
        Ui inner = box.child(Rect{start, {start.x + width, max.max.y}}, layout);
        content(inner);
        used = inner.min_rect();
        used.min = start;
        used.max.x = start.x + width;
        box.allocate_rect(used, Sense::hover(), box.id().with("fixed"));
    });
    return used;
}

ui_toolkit::text::FontId body_font(const Ui& ui, float size) {
    ui_toolkit::text::FontId f = ui.style().font(ui_toolkit::TextStyle::body);
    f.size = size;
    return f;
}

ui_toolkit::text::FontId strong_font(const Ui& ui, float size) { return primitives::heading_font(ui.style(), size); }

ui_toolkit::text::FontId mono_font(float size) { return {size, ui_toolkit::text::FontFamily::monospace()}; }

namespace {

// Covers the CJK radicals through the unified ideographs, including kana, then Hangul syllables,
// compatibility ideographs and the half-width and full-width forms. Other characters count as
// parts of words.
bool breaks_anywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// Pieces after which a line may end: words with their trailing spaces, or single CJK characters.
std::vector<std::string> break_pieces(std::string_view line) {
    std::vector<std::string> out;
    std::string cur;
    for (char32_t c : base_core::text::decode_utf8(line)) {
        const bool cjk = breaks_anywhere(c);
        // Closes the current piece before a CJK character, or when a word starts after spaces. "go
        // on" yields "go  " and "on"; "ab日本" yields "ab", "日" and "本". No character is dropped, so
        // the pieces joined together give the line again.
        if (!cur.empty() && (cjk || (cur.back() == ' ' && c != U' '))) out.push_back(std::exchange(cur, {}));
        base_core::text::append_utf8(cur, c);
        if (cjk) out.push_back(std::exchange(cur, {}));
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

std::string trim_right(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// Greedy wrapping: each paragraph is filled piece by piece, and a break goes in before the piece
// that would overflow. Existing line breaks are kept. A width that is zero, negative or not finite
// means no wrapping.
GalleyRef wrapped(ui_toolkit::Context& ctx, std::string_view text, const ui_toolkit::text::FontId& font, float width) {
    if (!std::isfinite(width) || width <= 0) return ctx.layout(text, font);
    std::string out;
    std::size_t pos = 0;
    bool first_line = true;
    // The <= matters: for text ending in a line break, pos equals the size and one more, empty
    // line is processed. Empty text also takes one turn and ends at the break below.
    while (pos <= text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view para = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!first_line) out += '\n';
        first_line = false;
        std::string line;
        for (const std::string& piece : break_pieces(para)) {
            // Measured without trailing spaces, so a word is not pushed down merely because of the
            // space after it.
            const std::string candidate = trim_right(line + piece);
            // The empty check lets a piece wider than the whole line stand alone and overflow,
            // rather than leaving a blank line before it. The half unit absorbs small measuring
            // differences: at width 100, a line of 100.4 still fits.
            if (!line.empty() && ctx.layout(candidate, font)->size.x > width + 0.5f) {
                out += trim_right(line);
                out += '\n';
                line = piece;
            } else {
                line += piece;
            }
        }
        out += trim_right(line);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return ctx.layout(out, font);
}

namespace {

// Takes the text as well as the galley because the galley may hold inserted breaks; the
// accessibility label gets the string as the caller wrote it.
ui_toolkit::Response galley_label(Ui& ui, std::string_view text, const GalleyRef& g, Color32 color) {
    const ui_toolkit::Response r = ui.allocate_exact_size(g->size, Sense::hover());
    Color32 c = color;
    if (!ui.enabled()) c = c.gamma_multiply(ui.style().disabled_opacity);
    ui.painter().galley(r.rect.min, g, c);
    // The dot between two links is no text to read out ("middle dot").
    if (text == "\u00B7") return r;
    ui.ctx().access_node(
        r.id,
        [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::label;
            n.rect = r.rect;
            n.label = std::string(text);
        },
        ui.access_parent());
    return r;
}

}  // namespace

ui_toolkit::Response text_label(Ui& ui, std::string_view text, const ui_toolkit::text::FontId& font, Color32 color,
                                float wrap_width) {
    return galley_label(ui, text, wrapped(ui.ctx(), text, font, wrap_width), color);
}

// Leaves line breaking to the toolkit's layout_wrapped, where text_label uses wrapped() and its
// piece rules.
ui_toolkit::Response breaking_text_label(Ui& ui, std::string_view text, const ui_toolkit::text::FontId& font,
                                         Color32 color, float wrap_width) {
    const GalleyRef g = std::isfinite(wrap_width) && wrap_width > 0 ? ui.ctx().layout_wrapped(text, font, wrap_width)
                                                                    : ui.ctx().layout(text, font);
    return galley_label(ui, text, g, color);
}

// Accent maps to the stronger accent shade; tones not listed come out muted.
Color32 tone_color(const theme::Palette& p, theme::Tone tone) {
    switch (tone) {
        case theme::Tone::accent: return p.accent_strong;
        case theme::Tone::success: return p.success;
        case theme::Tone::warning: return p.warning;
        case theme::Tone::danger: return p.danger;
        default: return p.text_muted;
    }
}

// Snaps to the nearest 1/32: 10.02 * 32 = 320.64, rounded to 321, gives 10.03125.
float round_32(float v) { return std::round(v * 32) / 32; }
// Edges are rounded one by one, so rectangles that share an edge still share it afterwards, though
// a width may change by up to 1/32.
Rect round_32(Rect r) { return {{round_32(r.min.x), round_32(r.min.y)}, {round_32(r.max.x), round_32(r.max.y)}}; }

}  // namespace zelo_kit::dialogs::detail
