/*
 * Builds the header line, measures and shortens text, and draws the block above the first row.
 * Each part is drawn relative to the writer's cursor and then moves it down, so an absent title or
 * subtitle leaves no gap. Measuring follows the same choice of font as drawing, which is what lets
 * a shortened title end at the margin.
 */
#include <cmath>
#include <iterator>
#include <string_view>
#include <vector>

#include "base-core/unicode_text.hpp"
#include "engrave-core/tab/bass/document.hpp"

#include "engrave-core/tab/bass/renderer.hpp"

namespace engrave_core::tab::bass {

// Black keys are always spelled as sharps. The remainder keeps the index inside the table, so 14
// gives "D".
const char* pitch_class_name(std::uint8_t pitch_class) {
    static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return kNames[pitch_class % 12];
}

// Octaves are dropped, and tempo and key appear only when set. Strings E A D G at tempo 120 in 4/4
// give "Tuning E A D G   ·   Tempo 120 BPM   ·   4/4".
std::string format_tab_header_line(const BassTabDocument& document) {
    static constexpr std::string_view kSeparator = "   \xC2\xB7   ";
    std::string out = "Tuning";
    for (const auto& [pitch_class, octave] : document.tuning) {
        out += " ";
        out += pitch_class_name(pitch_class);
    }
    if (document.tempo) {
        // 120.5 becomes 120 and 121.5 becomes 122.
        const float rounded = std::nearbyint(*document.tempo);  // default rounding mode: halves to even
        out += kSeparator;
        // A non-finite tempo prints as 0, since converting it to an integer would be undefined.
        out += "Tempo " + std::to_string(static_cast<long long>(std::isfinite(rounded) ? rounded : 0.0f)) + " BPM";
    }
    out += kSeparator;
    out += std::to_string(document.beats_per_measure) + "/" + std::to_string(document.beat_unit);
    if (document.key) {
        out += kSeparator;
        out += "Key " + *document.key;
    }
    return out;
}

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

}  // namespace

// The test must stay the same as in draw_tab_text, or text would be measured in one font and drawn
// in another. Apart from F2, names are measured as regular Helvetica.
float tab_text_width(const TabPageWriter& writer, std::string_view text, std::string_view font, float size) {
    if (writer.cjk_font && !is_win_ansi_text(text)) return cjk_text_width(*writer.cjk_font, text, size);
    return (font == "F2" ? helvetica_bold_text_width(text) : helvetica_text_width(text)) * size;
}

// Drops whole code points from the end, so a UTF-8 sequence is never split, and measures again
// with the ellipsis each time. "Bass (live)" cut back to "Bass (" loses the bracket and the space
// too and becomes "Bass…".
std::string fit_tab_text(const TabPageWriter& writer, std::string_view text, std::string_view font, float size, float room) {
    if (tab_text_width(writer, text, font, size) <= room) return std::string(text);
    std::vector<char32_t> kept = base_core::text::decode_utf8(text);
    while (!kept.empty()) {
        kept.pop_back();
        // No space, opening bracket or joining mark left hanging before the ellipsis.
        const auto hangs = [](char32_t c) {
            return base_core::text::is_white_space(c) || std::u32string_view(U"([{-\u2013\u2014,;:/&\u00B7").find(c) != std::u32string_view::npos;
        };
        while (!kept.empty() && hangs(kept.back())) kept.pop_back();
        std::string shortened;
        for (const char32_t c : kept) base_core::text::append_utf8(shortened, c);
        shortened += kEllipsis;
        if (tab_text_width(writer, shortened, font, size) <= room) return shortened;
    }
    // Reached when even the lone ellipsis is wider than the room; it is returned anyway.
    return std::string(kEllipsis);
}

// Baselines lie one font size below the cursor. With title and subtitle the cursor drops 24 + 16 +
// 17 + 10 = 67 points, without them 27.
void render_tab_title_block(TabPageWriter& writer) {
    const BassTabDocument& doc = *writer.document;
    float& c = writer.cursor;
    // A title longer than the row ends in "…" at the right margin.
    const float room = kRowRightMargin - kRowLeftMargin;
    if (doc.title) {
        draw_tab_text(writer, fit_tab_text(writer, *doc.title, "F2", 18.0f, room), kRowLeftMargin, c - 18.0f, "F2", 18.0f, 0.0f);
        c -= 24.0f;
    }
    if (doc.subtitle) {
        draw_tab_text(writer, fit_tab_text(writer, *doc.subtitle, "F1", 12.0f, room), kRowLeftMargin, c - 12.0f, "F1", 12.0f, 0.0f);
        c -= 16.0f;
    }
    draw_tab_text(writer, format_tab_header_line(doc), kRowLeftMargin, c - 9.0f, "F1", 9.0f, 0.45f);
    c -= 17.0f;
    draw_tab_line(writer, kRowLeftMargin, c, kRowRightMargin, c, 0.78f, 0.5f);
    c -= 10.0f;
}

}  // namespace engrave_core::tab::bass
