#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ui-toolkit/context.hpp"

// The kit's fonts: the embedded Inter Variable at three weights, fallback copies of the
// toolkit's own fonts, and a CJK fallback so Chinese, Japanese and Korean texts render.
namespace zelo_kit::fonts {

inline constexpr const char* regular_font = "zelo-inter-regular";
inline constexpr const char* emphasis_font = "zelo-inter-emphasis";
inline constexpr const char* button_font = "zelo-inter-button";
inline constexpr const char* fallback_prefix = "zelo-ui-fallback-";
inline constexpr const char* cjk_font = "zelo-cjk";                 // proportional, monospace
inline constexpr const char* cjk_medium_font = "zelo-cjk-medium";      // "zelo-button"
inline constexpr const char* cjk_semibold_font = "zelo-cjk-semibold";  // "zelo-emphasis"
// Outline growth (fraction of the em) that brings the Regular CJK face to weights 500 and 600.
inline constexpr float cjk_medium_embolden = 0.022f;
inline constexpr float cjk_semibold_embolden = 0.042f;
ui_toolkit::text::FontFamily button_family();    // "zelo-button"
ui_toolkit::text::FontFamily emphasis_family();  // "zelo-emphasis"

// The embedded Inter Variable file (TrueType, expanded from the WOFF2 at build time), used in
// place.
std::span<const std::byte> embedded_inter();
// Inter with wght = weight and opsz = 14.
ui_toolkit::text::FontData inter_font_data(float weight);

// Registers the kit fonts and text styles; names already registered are left alone, so a
// second call changes nothing.
void install_fonts(ui_toolkit::Context& ctx);
// Button text in "zelo-button", Heading text in "zelo-emphasis", in the light and dark styles.
void apply_kit_text_styles(ui_toolkit::Context& ctx);
// Registers the CJK fallback as a deferred font: load_cjk_font() runs on the first character
// no earlier face has, so Latin-only screens never read it.
void install_cjk_font(ui_toolkit::Context& ctx);

struct CjkFontBytes {
    std::shared_ptr<const std::vector<std::byte>> bytes;  // empty when nothing was found
    int index = 0;
};

// The CJK fallback, searched once per process: "NotoSansCJKsc-Regular.otf.br", then
// ".otf", in four subfolders of the program's folder and up to five parents; then the
// system's Noto Sans CJK SC through fontconfig.
const CjkFontBytes& load_cjk_font();
// The folder search alone, over the given roots.
std::optional<CjkFontBytes> search_cjk_font(const std::vector<std::filesystem::path>& roots);

inline constexpr std::size_t brotli_initial_output = 16u << 20;
inline constexpr std::size_t brotli_output_cap = 64u << 20;  // a larger expansion is refused
inline constexpr int search_levels = 6;

// Whole-file read; a ".br" file is expanded; the result must be font data.
std::optional<std::vector<std::byte>> read_font_file(const std::filesystem::path& path);
std::optional<std::vector<std::byte>> expand_brotli_font(std::span<const std::byte> compressed);
// At least 12 bytes beginning 00 01 00 00, "OTTO", "true" or "ttcf".
bool is_font_data(std::span<const std::byte> bytes);

}  // namespace zelo_kit::fonts
