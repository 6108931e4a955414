#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <set>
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

    // One-line layout (a line feed starts a new line). With a finite max_width a one-line
    // text is cut to fit with "…" at its end (no space before it); when not even "…" fits
    // nothing is drawn. Cached per (text, font, width); a hit costs a lookup.
    //
    // A family without any face is drawn with the proportional family; when that has none
    // either the galley is empty and the family is reported once in missing_families().
    std::shared_ptr<const Galley> layout(std::string_view text, const FontId& font,
                                         float max_width = std::numeric_limits<float>::infinity());
    // Multi-line layout: lines break at line feeds and wherever the next word would pass
    // wrap_width (after spaces and hyphens, between CJK characters, inside a word only when
    // it alone is wider). The spaces at a break are dropped. Cached like layout().
    std::shared_ptr<const Galley> layout_wrapped(std::string_view text, const FontId& font, float wrap_width);
    // Height of a line of the font.
    float row_height(const FontId& font);
    // The bounds of the painted glyphs of a galley (their outlines, unhinted), in points from
    // its top left corner; none when it paints nothing. Cached per galley text and font.
    std::optional<Rect> ink_bounds(const Galley& galley);
    // The face index that draws a code point in a family, or none.
    std::optional<std::uint32_t> face_for(const FontFamily& family, char32_t cp);
    // The registered name of a face index.
    const std::string& face_name(std::uint32_t face) const;
    // Whether the font of that name has been opened (a deferred one only once needed).
    bool face_loaded(const std::string& name) const;

    // The atlas glyph for a glyph of a galley at this device scale, rasterised on first use.
    std::optional<AtlasGlyph> glyph(std::uint32_t face, std::uint32_t glyph, float size_points);
    const Atlas& atlas() const { return atlas_; }

    // Frame bookkeeping: galleys unused for a while are dropped; a new display scale clears
    // the glyphs; a full atlas is cleared once per frame and filled again.
    void begin_frame(std::uint64_t frame, float pixels_per_point);
    float pixels_per_point() const { return ppp_; }
    const TextStats& stats() const { return stats_; }
    // Families that had no face to draw with, each once, in the order they were met.
    const std::vector<FontFamily>& missing_families() const { return missing_; }
    void reset_stats() { stats_ = {}; }

private:
    struct Face;
    struct Shaped;
    enum class Fit : std::uint8_t { none, elide, wrap };
    Face* face(std::uint32_t index);
    static std::unique_ptr<Face> open_face(void* library, const FontData& data);
    // The face, loading a deferred one on first use; nullptr when it cannot be read.
    Face* ensure_face(std::uint32_t index);
    const std::vector<std::uint32_t>& family_faces(const FontFamily& family);
    // Whether one of the faces can be drawn with (opening deferred ones in order as needed).
    bool any_face_opens(const std::vector<std::uint32_t>& faces);
    // The faces that draw a family: its own, else the proportional family's.
    const std::vector<std::uint32_t>& drawing_faces(const FontFamily& family);
    std::optional<std::uint32_t> first_face_with(const std::vector<std::uint32_t>& faces, char32_t cp);
    std::shared_ptr<const Galley> cached(std::string_view text, const FontId& font, float width, Fit fit);
    std::shared_ptr<Galley> shape(std::string_view text, const FontId& font, float width, Fit fit);
    void shape_line(const std::vector<char32_t>& cps, std::size_t begin, std::size_t end,
                    const std::vector<std::int64_t>& face_of, float size, std::vector<Shaped>& out);

    FontDefinitions initial_;
    FontDefinitions defs_;
    void* ft_ = nullptr;  // FT_Library
    std::vector<std::string> face_names_;
    std::vector<std::unique_ptr<Face>> faces_;
    std::vector<FontData> deferred_;  // per face index: the data of a face not loaded yet
    std::vector<FontFamily> missing_;
    std::set<FontFamily> missing_seen_;
    std::unordered_map<std::string, std::uint32_t> face_index_;
    std::map<FontFamily, std::vector<std::uint32_t>> family_cache_;

    struct CachedGalley {
        std::shared_ptr<const Galley> galley;
        std::uint64_t last_used = 0;
    };
    std::unordered_map<std::string, CachedGalley> galleys_;
    std::unordered_map<std::string, std::optional<Rect>> ink_;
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
