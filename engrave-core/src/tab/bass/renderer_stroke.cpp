/*
 * Translates text, lines and rectangles into PDF operators appended to the writer's current page.
 * Text is encoded either as WinAnsi bytes or as glyph codes of the CJK font, chosen for the whole
 * string. Since later operators paint over earlier ones, the order of the calls decides what stays
 * visible.
 */
#include "engrave-core/tab/bass/renderer.hpp"
#include "base-core/unicode_text.hpp"

namespace engrave_core::tab::bass {

namespace {

// ASCII below 0x7F and the range 0xA0 to 0xFF keep their code; a few punctuation marks have bytes
// of their own. A result of 0 means there is no byte, except for U+0000 itself, which callers must
// tell apart.
char win_ansi_byte(char32_t c) {
    if (c < 0x7F || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    switch (c) {
        case 0x2013: return '\x96';
        case 0x2014: return '\x97';
        case 0x2018: return '\x91';
        case 0x2019: return '\x92';
        case 0x201C: return '\x93';
        case 0x201D: return '\x94';
        case 0x2022: return '\x95';
        case 0x2026: return '\x85';
        default: return 0;
    }
}

pdf::Operation op(const char* name, std::vector<pdf::Operand> operands = {}) {
    return pdf::Operation{name, std::move(operands)};
}

}  // namespace

// Empty text passes, so it never selects the CJK font.
bool is_win_ansi_text(std::string_view text) {
    for (const char32_t c : base_core::text::decode_utf8(text)) {
        if (c != 0 && win_ansi_byte(c) == 0) return false;
    }
    return true;
}

std::string encode_win_ansi(std::string_view text) {
    std::string out;
    for (const char32_t c : base_core::text::decode_utf8(text)) {
        const char b = win_ansi_byte(c);
        // A character without a byte becomes '?', while a real U+0000 is kept.
        out.push_back(b == 0 && c != 0 ? '?' : b);
    }
    return out;
}

void draw_tab_text(TabPageWriter& writer, std::string_view text, float x, float y, std::string_view font, float size,
                   float gray) {
    pdf::String encoded;
    std::string font_name(font);
    // A single character outside WinAnsi moves the whole string to F5, whatever font was asked
    // for. With no CJK font loaded, the requested font stays.
    if (writer.cjk_font && !is_win_ansi_text(text)) {
        encoded = pdf::String{encode_cid_text(*writer.cjk_font, text), true};
        font_name = "F5";
    } else {
        encoded = pdf::String{encode_win_ansi(text), false};
    }
    auto& page = writer.current();
    // The fill colour is not restored afterwards, so each text call sets its own gray.
    page.push_back(op("rg", {gray, gray, gray}));
    page.push_back(op("BT"));
    page.push_back(op("Tf", {pdf::Name{std::move(font_name)}, size}));
    page.push_back(op("Td", {x, y}));
    page.push_back(op("Tj", {std::move(encoded)}));
    page.push_back(op("ET"));
}

void draw_tab_line(TabPageWriter& writer, float x1, float y1, float x2, float y2, float gray, float width) {
    auto& page = writer.current();
    // Saving and restoring the graphics state keeps the line's gray and width from reaching later
    // drawing.
    page.push_back(op("q"));
    page.push_back(op("G", {gray}));
    page.push_back(op("w", {width}));
    page.push_back(op("m", {x1, y1}));
    page.push_back(op("l", {x2, y2}));
    page.push_back(op("S"));
    page.push_back(op("Q"));
}

// The point (x, y) is the lower left corner. The white fill is set between q and Q so that it does
// not carry over.
void draw_white_rect(TabPageWriter& writer, float x, float y, float w, float h) {
    auto& page = writer.current();
    page.push_back(op("q"));
    page.push_back(op("rg", {1.0f, 1.0f, 1.0f}));
    page.push_back(op("re", {x, y, w, h}));
    page.push_back(op("f"));
    page.push_back(op("Q"));
}

}  // namespace engrave_core::tab::bass
