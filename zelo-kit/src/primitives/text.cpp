/*
 * Lays out text through the toolkit's context and builds measuring, painting and shortening on top
 * of that, and turns key combinations into display text. Painter-based callers of single-line
 * layout go through layout_text to layout_single_line, where the font check sits, and elide_text
 * repeats that path for each prefix it tries. For shortcuts, key_name supplies the word,
 * platform_shortcut_text puts the modifiers before it, and format_shortcut_text swaps the word for
 * a symbol where there is one. Nothing is kept here between calls.
 */
#include "zelo-kit/primitives/text.hpp"

#include <cmath>
#include <vector>

#include "base-core/unicode_text.hpp"
#include "ui-toolkit/context.hpp"

namespace zelo_kit::primitives {
namespace {

using ui_toolkit::Key;
using ui_toolkit::text::Galley;

constexpr std::string_view ellipsis = "\u2026";
// Slack for comparing a laid-out width with a limit, so rounding in the layout does not force a
// cut: with a limit of 100, a width of 100.4 still fits and 100.6 does not.
constexpr float tolerance = 0.5f;

// A family that is registered with an empty face list counts the same as one that is not
// registered at all.
bool has_faces(ui_toolkit::Context& ctx, const FontId& font) {
    return ctx.fonts([&](ui_toolkit::text::Fonts& f) {
        const auto& families = f.definitions().families;
        const auto it = families.find(font.family);
        return it != families.end() && !it->second.empty();
    });
}

}  // namespace

// With no face to draw from, the result is a fresh galley that carries only the font, and
// ctx.layout is not called. Callers such as text_width and elide_text dereference the result
// without a null check, so this path must keep returning an object.
GalleyRef layout_single_line(ui_toolkit::Context& ctx, std::string_view text, const FontId& font) {
    if (!has_faces(ctx, font)) {
        auto empty = std::make_shared<Galley>();
        empty->font = font;
        return empty;
    }
    return ctx.layout(text, font);
}

GalleyRef layout_text(const ui_toolkit::Painter& p, std::string_view text, const FontId& font) {
    return layout_single_line(p.ctx(), text, font);
}

GalleyRef layout_wrapped(const ui_toolkit::Painter& p, std::string_view text, const FontId& font, float wrap_width) {
    return p.ctx().layout_wrapped(text, font, wrap_width);
}

float text_width(const ui_toolkit::Painter& p, std::string_view text, const FontId& font) {
    return layout_text(p, text, font)->size.x;
}

// A null galley or one without glyphs draws nothing. With override_color false the color argument
// is ignored and white is passed to the painter instead.
void paint_galley(const ui_toolkit::Painter& p, const GalleyRef& galley, ui_toolkit::Vec2 pos, ui_toolkit::Color32 color,
                  bool override_color) {
    if (!galley || galley->glyphs.empty()) return;
    p.galley(pos, galley, override_color ? color : ui_toolkit::Color32::white());
}

// Returns the text whole with false when it fits, otherwise the longest prefix that fits with an
// ellipsis after it and true. Prefixes are counted in code points, so a cut never lands inside a
// UTF-8 sequence.
Elided elide_text(const ui_toolkit::Painter& p, std::string_view text, const FontId& font, float max_width) {
    GalleyRef whole = layout_text(p, text, font);
    if (whole->size.x <= max_width + tolerance) return {whole, false};
    GalleyRef mark = layout_text(p, ellipsis, font);
    // When even the ellipsis is too wide it is returned anyway, so the result can exceed max_width
    // in this case.
    if (max_width < mark->size.x) return {mark, true};

    const std::vector<char32_t> cps = base_core::text::decode_utf8(text);
    // Byte offset of the end of each character count.
    std::vector<std::size_t> ends{0};
    {
        // For "aé" the offsets become {0, 1, 3}: ends[n] is the byte length of the first n code
        // points, and ends[0] covers the empty prefix.
        std::string buf;
        for (char32_t c : cps) {
            base_core::text::append_utf8(buf, c);
            ends.push_back(buf.size());
        }
    }
    // Prefixes are cut from this re-encoded copy and not from text, because the offsets in ends
    // were counted on re-encoded bytes. The two could differ if decoding replaced malformed input.
    std::string decoded;
    for (char32_t c : cps) base_core::text::append_utf8(decoded, c);

    // Starting from the bare ellipsis gives the search a result to return when no longer prefix
    // fits.
    GalleyRef best = mark;
    std::size_t low = 0, high = cps.size();
    while (low < high) {
        // Rounds up so the loop ends: with low 3 and high 4 this gives 4, and either branch then
        // closes the range. Rounding down would give 3, and low = mid would repeat forever.
        const std::size_t mid = (low + high + 1) / 2;
        // "word …" reads as a stray gap: the spaces before the cut go.
        std::size_t keep = mid;
        while (keep > 0 && (cps[keep - 1] == U' ' || cps[keep - 1] == U'\t' || cps[keep - 1] == U'\u00A0')) --keep;
        // keep only shapes the candidate; low and high go on working with mid. For "ab  cd" and
        // mid 4, keep drops to 2 and the candidate is "ab…".
        GalleyRef candidate = layout_text(p, decoded.substr(0, ends[keep]) + std::string(ellipsis), font);
        if (candidate->size.x <= max_width + tolerance) {
            best = std::move(candidate);
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return {best, true};
}

// Letters, digits and function keys are computed by offset, so their enumerators must stay
// contiguous and in order: f5 is four past f1 and gives "F5". A key that is not covered gives an
// empty string, which format_shortcut_text checks for.
std::string key_name(Key key) {
    const auto k = static_cast<int>(key);
    if (key >= Key::a && key <= Key::z) return std::string(1, char('A' + (k - int(Key::a))));
    if (key >= Key::num0 && key <= Key::num9) return std::string(1, char('0' + (k - int(Key::num0))));
    if (key >= Key::f1 && key <= Key::f12) return "F" + std::to_string(k - int(Key::f1) + 1);
    switch (key) {
        case Key::down: return "Down";
        case Key::left: return "Left";
        case Key::right: return "Right";
        case Key::up: return "Up";
        case Key::escape: return "Escape";
        case Key::tab: return "Tab";
        case Key::enter: return "Enter";
        case Key::space: return "Space";
        case Key::backspace: return "Backspace";
        case Key::delete_key: return "Delete";
        case Key::insert: return "Insert";
        case Key::home: return "Home";
        case Key::end: return "End";
        case Key::page_up: return "PageUp";
        case Key::page_down: return "PageDown";
        case Key::minus: return "Minus";
        case Key::plus: return "Plus";
        case Key::equals: return "Equals";
        case Key::comma: return "Comma";
        case Key::period: return "Period";
        case Key::slash: return "Slash";
        // The brackets and the question mark are already named by their symbol, so key_symbol has
        // no entry for them.
        case Key::open_bracket: return "[";
        case Key::close_bracket: return "]";
        case Key::question_mark: return "?";
        default: return "";
    }
}

namespace {

// The symbol a key is written with in shortcut texts, when it has one besides its name.
std::string_view key_symbol(Key key) {
    switch (key) {
        case Key::down: return "\u2193";
        case Key::left: return "\u2190";
        case Key::right: return "\u2192";
        case Key::up: return "\u2191";
        case Key::minus: return "-";
        case Key::plus: return "+";
        case Key::equals: return "=";
        case Key::comma: return ",";
        case Key::period: return ".";
        case Key::slash: return "/";
        default: return {};
    }
}

}  // namespace

// ctrl and command share one "Ctrl+" prefix, so a shortcut with both set does not show it twice.
std::string platform_shortcut_text(const Shortcut& s) {
    std::string out;
    if (s.modifiers.ctrl || s.modifiers.command) out += "Ctrl+";
    if (s.modifiers.alt) out += "Alt+";
    if (s.modifiers.shift) out += "Shift+";
    return out + key_name(s.key);
}

std::string format_shortcut_text(const Shortcut& s) {
    std::string text = platform_shortcut_text(s);
    const std::string_view symbol = key_symbol(s.key);
    const std::string name = key_name(s.key);
    if (symbol.empty() || name.empty() || !text.ends_with(name)) return text;
    // "Ctrl+Minus" has 10 characters and "Minus" 5, which leaves "Ctrl+" and ends as "Ctrl+-". The
    // ends_with check above keeps this subtraction from wrapping below zero.
    text.resize(text.size() - name.size());
    return text + std::string(symbol);
}

// Falls back from the heading style to the body style and then to the proportional family. The
// size found in a style is overwritten by the argument in each case.
FontId heading_font(const ui_toolkit::Style& style, float size) {
    using ui_toolkit::TextStyle;
    FontId id;
    if (auto it = style.text_styles.find(TextStyle::heading); it != style.text_styles.end()) id = it->second;
    else if (auto body = style.text_styles.find(TextStyle::body); body != style.text_styles.end()) id = body->second;
    else id.family = ui_toolkit::text::FontFamily::proportional();
    id.size = size;
    return id;
}

}  // namespace zelo_kit::primitives
