#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ui_toolkit::text {

// A variation axis setting, e.g. {tag("wght"), 600}.
struct FontVariation {
    std::uint32_t tag = 0;
    float value = 0;
    friend bool operator==(const FontVariation&, const FontVariation&) = default;
};
constexpr std::uint32_t axis_tag(const char (&t)[5]) {
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// Scale of the glyphs against the nominal size, and a vertical shift in points.
struct FontTweak {
    float scale = 1;
    float y_offset = 0;
    friend bool operator==(const FontTweak&, const FontTweak&) = default;
};

struct FontData;
// Fills in the font's bytes when a font registered as deferred is first needed; false when
// there is nothing to load (the face is then skipped for good).
using FontLoader = std::function<bool(FontData&)>;

// The bytes of a font file (TrueType, OpenType, collection or WOFF/WOFF2) with the face to
// use in it and the variation instance. Static data is used in place; owned data is shared
// between copies.
struct FontData {
    std::span<const std::byte> bytes;
    std::shared_ptr<const std::vector<std::byte>> owner;  // empty for static data
    int index = 0;
    FontTweak tweak{};
    std::vector<FontVariation> variations;
    // Synthetic weight: outlines grown by this fraction of the em when rasterised (a face
    // with a single weight standing in for a heavier one). 0 leaves them as drawn.
    float embolden = 0;
    // Set for a deferred font: the bytes are loaded by this on the first character that no
    // earlier face of a family has (a large fallback face is then never read for Latin text).
    std::shared_ptr<const FontLoader> loader;

    static FontData from_static(std::span<const std::byte> bytes, int index = 0);
    static FontData from_owned(std::vector<std::byte> bytes, int index = 0);
    static FontData deferred(FontLoader load);
    bool is_deferred() const { return loader != nullptr && bytes.empty(); }
};

enum class FamilyKind : std::uint8_t { proportional, monospace, named };

struct FontFamily {
    FamilyKind kind = FamilyKind::proportional;
    std::string name;  // only for named families

    static FontFamily proportional() { return {}; }
    static FontFamily monospace() { return {FamilyKind::monospace, {}}; }
    static FontFamily named(std::string name) { return {FamilyKind::named, std::move(name)}; }
    friend auto operator<=>(const FontFamily&, const FontFamily&) = default;
};

// A font at a size in points.
struct FontId {
    float size = 14;
    FontFamily family{};
    friend bool operator==(const FontId&, const FontId&) = default;
};

// Fonts by name and, per family, the names tried in order for each character.
struct FontDefinitions {
    std::map<std::string, FontData> font_data;
    std::map<FontFamily, std::vector<std::string>> families;

    // The toolkit's own families: DejaVu Sans (proportional) and DejaVu Sans Mono
    // (monospace), found through fontconfig and read when a character first needs them; a
    // font that cannot be found or read is skipped.
    static FontDefinitions system_default();
};

enum class FontPriority : std::uint8_t { highest, lowest };

struct FontFamilyInsert {
    FontFamily family;
    FontPriority priority = FontPriority::lowest;
};

// One font registration: the data under a name, joining families at a priority.
struct FontInsert {
    std::string name;
    FontData data;
    std::vector<FontFamilyInsert> families;
};

// The path of the best system font for a fontconfig pattern (e.g. "Noto Sans CJK SC") with
// its face index, or nothing.
struct SystemFontFile {
    std::string path;
    int index = 0;
};
std::optional<SystemFontFile> find_system_font(const std::string& pattern);
std::optional<std::vector<std::byte>> read_whole_file(const std::string& path);

}  // namespace ui_toolkit::text
