#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui-toolkit/text/atlas.hpp"
#include "ui-toolkit/text/font_data.hpp"
#include "ui-toolkit/text/galley.hpp"

namespace ui_toolkit::text {

// Where a glyph sits in the atlas and how its bitmap lies against the pen position,
// in device pixels.
struct AtlasGlyph {
    AtlasRect rect{};
    int left = 0;  // bitmap left of the pen
    int top = 0;   // bitmap top above the baseline
    bool empty = true;
};

struct TextStats {
    std::uint64_t galley_hits = 0, galley_misses = 0;
    std::uint64_t glyph_hits = 0, glyph_misses = 0;
};

// The font registry, shaping, galley cache and glyph atlas of one context. FreeType reads
// the faces (variable instances through its variation API), HarfBuzz shapes runs, and each
// character goes to the first face of the family that has it.
class Fonts {
public:
    explicit Fonts(FontDefinitions definitions);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Registers a font; a name already known changes nothing (false).
    bool add_font(const FontInsert& insert);
    const FontDefinitions& definitions() const { return defs_; }
    // The definitions the registry started from.
    const FontDefinitions& initial_definitions() const { return initial_; }
    bool has_family(const FontFamily& family) const { return defs_.families.contains(family); }

    // One-line layout (a line feed starts a new line). With a finite max_width the text is
    // cut to fit with "…" at its end. Cached per (text, font, width); a hit costs a lookup.
    std::shared_ptr<const Galley> layout(std::string_view text, const FontId& font,
                                         float max_width = std::numeric_limits<float>::infinity());
    // Height of a line of the font.
    float row_height(const FontId& font);
    // The face index that draws a code point in a family, or none.
    std::optional<std::uint32_t> face_for(const FontFamily& family, char32_t cp);
    // The registered name of a face index.
    const std::string& face_name(std::uint32_t face) const;

    // The atlas glyph for a glyph of a galley at this device scale, rasterised on first use.
    std::optional<AtlasGlyph> glyph(std::uint32_t face, std::uint32_t glyph, float size_points);
    const Atlas& atlas() const { return atlas_; }

    // Frame bookkeeping: galleys unused for a while are dropped; a new display scale clears
    // the glyphs; a full atlas is cleared once per frame and filled again.
    void begin_frame(std::uint64_t frame, float pixels_per_point);
    float pixels_per_point() const { return ppp_; }
    const TextStats& stats() const { return stats_; }
    void reset_stats() { stats_ = {}; }

private:
    struct Face;
    Face* face(std::uint32_t index);
    const std::vector<std::uint32_t>& family_faces(const FontFamily& family);
    std::shared_ptr<Galley> shape(std::string_view text, const FontId& font, float max_width);

    FontDefinitions initial_;
    FontDefinitions defs_;
    void* ft_ = nullptr;  // FT_Library
    std::vector<std::string> face_names_;
    std::vector<std::unique_ptr<Face>> faces_;
    std::unordered_map<std::string, std::uint32_t> face_index_;
    std::map<FontFamily, std::vector<std::uint32_t>> family_cache_;

    struct CachedGalley {
        std::shared_ptr<const Galley> galley;
        std::uint64_t last_used = 0;
    };
    std::unordered_map<std::string, CachedGalley> galleys_;
    struct GlyphKey {
        std::uint32_t face, glyph, size64;
        friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const noexcept {
            return (std::size_t(k.face) * 0x9e3779b97f4a7c15ull) ^ (std::size_t(k.glyph) << 20) ^ k.size64;
        }
    };
    std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> glyphs_;
    Atlas atlas_;
    bool atlas_cleared_this_frame_ = false;
    std::uint64_t frame_ = 0;
    float ppp_ = 1;
    TextStats stats_{};
};

}  // namespace ui_toolkit::text
