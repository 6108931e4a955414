#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engrave-core/pdf/document.hpp"

namespace engrave_core::tab::bass {

// The subset CJK face embedded in one tab PDF.
struct CjkFont {
    std::string program;                  // font program bytes to embed
    std::string base_font;                // "ABCDEF+Name"
    std::array<float, 4> bbox{};          // thousandths of an em
    std::map<std::uint32_t, std::pair<std::uint16_t, float>> glyphs;  // character -> (glyph id, advance in ems)
    float ascent = 0.0f;
    float descent = 0.0f;
    float cap_height = 0.0f;
    float default_advance = 0.0f;  // ems, glyph 0
};

// TrueType-outlined CJK faces of the system, best first. Debian's WenQuanYi faces lead; fontconfig adds
// the other installed faces that claim Chinese, Japanese or Korean coverage.
std::vector<std::filesystem::path> find_cjk_system_font();

// The first face that covers the whole set, else the best partial one; nothing when no face qualifies.
std::optional<CjkFont> embed_cjk_font(const std::vector<std::filesystem::path>& candidates,
                                      const std::set<char32_t>& characters);

// Adds the five font objects; returns the Type0 font's object number.
std::expected<std::optional<std::uint32_t>, pdf::PdfError> add_cjk_font_objects(pdf::Document& document,
                                                                                 const std::optional<CjkFont>& font);

std::string build_to_unicode_cmap(const CjkFont& font);

// Two big-endian bytes per character: its glyph id, 0 when the font lacks it.
std::string encode_cid_text(const CjkFont& font, std::string_view text);

float cjk_text_width(const CjkFont& font, std::string_view text, float size);

}  // namespace engrave_core::tab::bass
