#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engrave-core/pdf/content.hpp"
#include "engrave-core/tab/bass/cjk_font.hpp"
#include "engrave-core/tab/bass/model.hpp"

namespace engrave_core::tab::bass {

using PageOperations = std::vector<pdf::Operation>;

// Page geometry of the tab (PDF points, origin bottom left).
inline constexpr float kPageWidth = 595.0f;
inline constexpr float kPageHeight = 842.0f;
inline constexpr float kPageTop = 792.0f;
inline constexpr float kPageBottom = 50.0f;
inline constexpr float kStringSpacing = 14.0f;
inline constexpr float kRowLeftMargin = 50.0f;
inline constexpr float kRowRightMargin = 545.0f;

// Font resources: F1 Helvetica, F2 Helvetica-Bold, F3 Courier, F4 Courier-Bold, F5 the embedded CJK font.
struct TabPageWriter {
    TabPageWriter(const BassTabDocument& document, std::optional<CjkFont> font);

    std::vector<PageOperations> pages;  // the last one is the current page
    std::optional<CjkFont> cjk_font;
    const BassTabDocument* document;
    std::uint64_t string_count;
    float cursor = kPageTop;

    PageOperations& current() { return pages.back(); }
};

struct RhythmMark {
    float position = 0.0f;
    float x = 0.0f;
    std::uint8_t kind = 0;
};

bool is_win_ansi_text(std::string_view text);
std::string encode_win_ansi(std::string_view text);

// The width of text drawn in the font (F1 Helvetica, F2 Helvetica-Bold, the CJK font for text
// outside Win-ANSI), in points.
float tab_text_width(const TabPageWriter& writer, std::string_view text, std::string_view font, float size);
// The text, or as much of it as fits the room with "…" after it.
std::string fit_tab_text(const TabPageWriter& writer, std::string_view text, std::string_view font, float size, float room);
void draw_tab_text(TabPageWriter& writer, std::string_view text, float x, float y, std::string_view font, float size,
                   float gray);
void draw_tab_line(TabPageWriter& writer, float x1, float y1, float x2, float y2, float gray, float width);
void draw_white_rect(TabPageWriter& writer, float x, float y, float w, float h);

// Pitch-class name, sharps ("C" .. "B").
const char* pitch_class_name(std::uint8_t pitch_class);
std::string format_tab_header_line(const BassTabDocument& document);

void render_tab_title_block(TabPageWriter& writer);
void render_tab_rows(TabPageWriter& writer);

// Rhythm marks of one measure's drawable notes; x(p) maps a position to its x.
template <class XOf>
std::vector<RhythmMark> rhythm_marks(const TabMeasure& measure, std::uint64_t string_count, XOf x_of);
std::uint8_t rhythm_kind(float shortest_duration);
// Stems, flags and beams under a staff whose bottom line is at y.
void draw_rhythm_line(TabPageWriter& writer, const std::vector<RhythmMark>& marks, float y);

}  // namespace engrave_core::tab::bass

#include "engrave-core/tab/bass/renderer_rhythm.inl"
