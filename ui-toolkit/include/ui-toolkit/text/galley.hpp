#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/text/font_data.hpp"

namespace ui_toolkit::text {

// One shaped glyph: the face it comes from (an index into the font registry), the glyph
// index in that face, and its pen position in points from the galley's top left corner
// (x along the line, y on the baseline).
struct PlacedGlyph {
    std::uint32_t face = 0;
    std::uint32_t glyph = 0;
    float x = 0;
    float y = 0;
    std::uint32_t cluster = 0;  // index of the first character (code point) it draws
};

// One line of a galley: its glyphs [glyph_begin, glyph_end), the characters it shows
// [char_begin, char_end) (without the spaces a wrap dropped) and its extent.
struct GalleyRow {
    float top = 0;
    float width = 0;
    std::size_t glyph_begin = 0, glyph_end = 0;
    std::size_t char_begin = 0, char_end = 0;
};

// Laid-out text: glyphs, the size of its box, and the metrics of its first line.
struct Galley {
    std::string text;
    FontId font;
    std::vector<PlacedGlyph> glyphs;
    std::vector<GalleyRow> rows;
    Vec2 size{};           // width of the widest line, height of all lines
    float ascent = 0;      // baseline of the first line below the top
    float line_height = 0;
    int lines = 1;
    bool elided = false;   // cut to the width with an ellipsis
    bool wrapped = false;  // broken into more lines than its line feeds make
};

}  // namespace ui_toolkit::text
