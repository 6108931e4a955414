/*
 * Turns UTF-8 text into rows of positioned glyphs, and those glyphs into coverage bitmaps packed
 * in an atlas. A layout call goes through the galley cache to shape, which picks a face per
 * character, has HarfBuzz shape each paragraph and cuts the result into rows. The placed glyphs
 * name their face by index, and glyph later uses that index to rasterise them with FreeType at
 * physical pixel size. Indexes are positions in faces_, which only grows until destruction, so a
 * galley held by a caller keeps naming the right faces. begin_frame comes before a frame's other
 * calls, as it sets the frame number and pixel scale the caches work with.
 */
#include "ui-toolkit/text/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <bit>
#include <string_view>
#include <cmath>
#include <cstring>

#include "base-core/unicode_text.hpp"

namespace ui_toolkit::text {
namespace {

// Galleys unused for this many frames leave the cache.
constexpr std::uint64_t galley_keep_frames = 120;
constexpr char32_t ellipsis = U'\u2026';

FT_Library lib(void* p) { return static_cast<FT_Library>(p); }

// Gives FreeType and HarfBuzz the same axis settings, so that the outlines drawn match the
// advances measured. Does nothing for a font without variation axes. FreeType wants a value for
// each axis in order, so axes nobody asked for get their default.
void apply_variations(FT_Face face, hb_font_t* font, const std::vector<FontVariation>& variations) {
    if (variations.empty() || !FT_HAS_MULTIPLE_MASTERS(face)) return;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) != 0) return;
    std::vector<FT_Fixed> coords(mm->num_axis);
    for (FT_UInt a = 0; a < mm->num_axis; ++a) {
        const FT_Var_Axis& axis = mm->axis[a];
        FT_Fixed value = axis.def;
        // There is no early exit, so when a tag is listed twice the last value wins. FreeType
        // takes 16.16 fixed point: a weight of 700 becomes 700 * 65536 = 45875200.
        for (const FontVariation& v : variations)
            if (v.tag == axis.tag) value = static_cast<FT_Fixed>(std::lround(v.value * 65536.0));
        // A request outside the axis range ends at the nearest limit.
        coords[a] = std::clamp(value, axis.minimum, axis.maximum);
    }
    FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
    FT_Done_MM_Var(face->glyph->library, mm);
    std::vector<hb_variation_t> hv;
    for (const FontVariation& v : variations) hv.push_back({v.tag, v.value});
    hb_font_set_variations(font, hv.data(), static_cast<unsigned>(hv.size()));
}

// Builds a binary key: the text, a zero byte, four bytes each of size and width, one of family
// kind, then the family name. Floats go in by their exact bits, so sizes that differ in the last
// bit get separate entries and an infinite width works like any other.
std::string cache_key(std::string_view text, const FontId& font, float max_width) {
    std::string key(text);
    key.push_back('\0');
    const auto size_bits = std::bit_cast<std::uint32_t>(font.size);
    const auto width_bits = std::bit_cast<std::uint32_t>(max_width);
    key.append(reinterpret_cast<const char*>(&size_bits), 4);
    key.append(reinterpret_cast<const char*>(&width_bits), 4);
    key.push_back(static_cast<char>(font.family.kind));
    key += font.family.name;
    return key;
}

}  // namespace

// One opened font as both libraries see it. Vertical metrics stay in font units and are scaled on
// use: an ascender of 1900 in a 2048-unit font at 16 px is 1900 / 2048 * 16 = 14.84 px.
struct Fonts::Face {
    // FreeType reads from these bytes for as long as the face is open. Members are destroyed after
    // the destructor body has run, so they outlast both handles.
    FontData data;  // keeps the bytes alive
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    float units_per_em = 1000;
    float ascender = 0, descender = 0, height = 0;  // font units
    float current_px = 0;                           // size FreeType is set to

    // The HarfBuzz font holds its own reference to the FreeType face, so both releases are needed
    // before the face really closes.
    ~Face() {
        if (hb) hb_font_destroy(hb);
        if (ft) FT_Done_Face(ft);
    }
    // Must be called before each glyph load, because ink_bounds and glyph share the face but want
    // different sizes. At 72 dpi a point equals a pixel, and FreeType counts in 1/64: 13.5 px is
    // passed as 864. HarfBuzz has its own scale, set in shape_line.
    void set_pixel_size(float px) {
        if (px == current_px) return;
        FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(px * 64)), 72, 72);
        current_px = px;
    }
};

// Members are initialised in the order they are declared, so initial_ has to be declared before
// defs_; otherwise it would copy definitions that were already moved from.
Fonts::Fonts(FontDefinitions definitions) : initial_(definitions), defs_(std::move(definitions)) {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    ft_ = l;
}

Fonts::~Fonts() {
    // Faces go before their library: FT_Done_FreeType closes whatever faces are left, and a later
    // ~Face would then release a dead handle.
    faces_.clear();
    if (ft_) FT_Done_FreeType(lib(ft_));
}

// Refuses a name that is already defined and leaves the old data in place. Highest priority goes
// to the front of a family's list: adding C to [A, B] gives [C, A, B], otherwise [A, B, C].
bool Fonts::add_font(const FontInsert& insert) {
    if (defs_.font_data.contains(insert.name)) return false;
    defs_.font_data.emplace(insert.name, insert.data);
    for (const FontFamilyInsert& f : insert.families) {
        auto& names = defs_.families[f.family];
        if (f.priority == FontPriority::highest) names.insert(names.begin(), insert.name);
        else names.push_back(insert.name);
    }
    // The new font may change which face a character gets, so the resolved family lists and the
    // finished galleys are both dropped. Opened faces and their indexes remain.
    family_cache_.clear();
    galleys_.clear();
    return true;
}

const std::string& Fonts::face_name(std::uint32_t face) const { return face_names_.at(face); }

// Only reports and never triggers a load: false for an unknown name, for a deferred face nobody
// has needed yet and for one that failed to open.
bool Fonts::face_loaded(const std::string& name) const {
    const auto it = face_index_.find(name);
    return it != face_index_.end() && faces_[it->second] != nullptr;
}

// Unlike ensure_face this does not load a deferred face. Glyphs in a galley come from faces that
// shape has already opened, so their indexes resolve here.
Fonts::Face* Fonts::face(std::uint32_t index) { return index < faces_.size() ? faces_[index].get() : nullptr; }

struct Fonts::Shaped {
    std::uint32_t face = 0, glyph = 0;
    float pen = 0;  // pen position along the line before the glyph
    float x_offset = 0, y_offset = 0;
    // Index into the whole text's code points, not into the line; shape subtracts the paragraph
    // start where it needs a local index.
    std::uint32_t cluster = 0;
};

namespace {

}  // namespace

// Returns null if the data can't be opened or isn't scalable; the half-built Face then cleans up
// after itself. FreeType doesn't copy the bytes, so it is pointed at the Face's own data member
// and not at the argument.
std::unique_ptr<Fonts::Face> Fonts::open_face(void* library, const FontData& data) {
    auto face = std::make_unique<Face>();
    face->data = data;
    if (FT_New_Memory_Face(lib(library), reinterpret_cast<const FT_Byte*>(face->data.bytes.data()),
                           static_cast<FT_Long>(face->data.bytes.size()), face->data.index, &face->ft) != 0)
        return nullptr;
    // Row metrics are computed by dividing by units_per_em, which has a meaning only for scalable
    // fonts.
    if (!FT_IS_SCALABLE(face->ft)) return nullptr;
    // hb_font_create takes its own reference to the HarfBuzz face, so the local one can be dropped
    // at once.
    hb_face_t* hf = hb_ft_face_create_referenced(face->ft);
    face->hb = hb_font_create(hf);
    hb_face_destroy(hf);
    // Comes before the metrics are read, since FreeType may adjust them to the chosen design
    // coordinates.
    apply_variations(face->ft, face->hb, face->data.variations);
    face->units_per_em = face->ft->units_per_EM;
    face->ascender = face->ft->ascender;
    face->descender = face->ft->descender;
    face->height = face->ft->height;
    return face;
}

namespace {

// Newline is not in the set, because shape has already split the text at newlines when spaces are
// looked at.
bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000' || c == U'\u00A0'; }

// Lines may break on either side of these characters without a space, as break_allowed uses this
// for both neighbours.
bool is_cjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation that must not begin a line, and that must not end one.
bool no_break_before(char32_t c) {
    static constexpr std::u32string_view closing = U"，。、．：；！？）」』】〉》〕］｝〙〗ー…‥々ゝゞヽヾぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ,.;:!?)]}%";
    return closing.find(c) != std::u32string_view::npos;
}
bool no_break_after(char32_t c) {
    static constexpr std::u32string_view opening = U"（「『【〈《〔［｛〘〖([{";
    return opening.find(c) != std::u32string_view::npos;
}

// Whether a line may break between cps[i - 1] and cps[i].
bool break_allowed(const std::vector<char32_t>& cps, std::size_t i) {
    // Needs i >= 1. The order of the tests matters: the punctuation rule comes before the space
    // rule, so a closing bracket stays on the line even when a space precedes it.
    const char32_t a = cps[i - 1], b = cps[i];
    if (is_space(b)) return false;  // breaks come after the spaces
    if (no_break_before(b) || no_break_after(a)) return false;
    if (is_space(a)) return true;
    // A dash or slash allows a break after it only inside a word. "well-known" may break at i = 5,
    // but in "x -5" the dash follows a space, so at i = 3 the minus sign stays with its number.
    if (a == U'-' || a == U'\u2010' || a == U'\u2013' || a == U'\u2014' || a == U'/') return i >= 2 && !is_space(cps[i - 2]);
    return is_cjk(a) || is_cjk(b);
}

}  // namespace

// Opens a deferred face on first need and returns null if it has none to give. Callers use it even
// on lists from family_faces, since a face listed there as deferred may turn out not to load.
Fonts::Face* Fonts::ensure_face(std::uint32_t index) {
    if (index >= faces_.size()) return nullptr;
    if (!faces_[index] && deferred_[index].loader) {
        // The entry is taken out and cleared before the attempt, so a font that fails is tried
        // once and stays null afterwards. The loader fills in this same object, so settings that
        // came with the entry survive unless it overwrites them.
        FontData data = std::move(deferred_[index]);
        deferred_[index] = {};
        // The extra reference keeps the callable alive while it runs, even if it overwrites
        // data.loader.
        const auto loader = data.loader;
        if ((*loader)(data) && !data.bytes.empty()) faces_[index] = open_face(ft_, data);
    }
    return faces_[index].get();
}

// Resolves a family's font names to face indexes and caches the list. drawing_faces holds one
// returned reference while asking for another family, so inserting into family_cache_ must not
// move lists already stored. add_font clears the cache and ends the life of such references.
const std::vector<std::uint32_t>& Fonts::family_faces(const FontFamily& family) {
    if (auto it = family_cache_.find(family); it != family_cache_.end()) return it->second;
    std::vector<std::uint32_t> out;
    if (auto names = defs_.families.find(family); names != defs_.families.end()) {
        for (const std::string& name : names->second) {
            if (auto known = face_index_.find(name); known != face_index_.end()) {
                // A name already met through another family reuses its face, and one known to have
                // failed is left out.
                if (faces_[known->second] || deferred_[known->second].loader) out.push_back(known->second);
                continue;
            }
            const auto data = defs_.font_data.find(name);
            // The new index is the position in faces_, face_names_ and deferred_ alike, so each
            // path below must push exactly one entry to faces_, null if need be.
            const auto index = static_cast<std::uint32_t>(faces_.size());
            face_index_.emplace(name, index);
            face_names_.push_back(name);
            deferred_.emplace_back();
            if (data == defs_.font_data.end()) {
                faces_.push_back(nullptr);
                continue;
            }
            if (data->second.is_deferred()) {
                faces_.push_back(nullptr);
                deferred_.back() = data->second;
                out.push_back(index);
                continue;
            }
            faces_.push_back(open_face(ft_, data->second));  // unreadable: skipped from now on
            if (faces_.back()) out.push_back(index);
        }
    }
    return family_cache_.emplace(family, std::move(out)).first->second;
}

bool Fonts::any_face_opens(const std::vector<std::uint32_t>& faces) {
    // Tried in order, so a deferred face is read only when no face before it opens.
    return std::any_of(faces.begin(), faces.end(), [&](std::uint32_t i) { return ensure_face(i) != nullptr; });
}

// Chooses the faces to lay out with: the family's own if one of them opens, otherwise the
// proportional family's. A family is noted in missing_, once, only when that fallback fails too.
// The returned list may then hold no usable face, which shape and row_height handle with estimated
// metrics.
const std::vector<std::uint32_t>& Fonts::drawing_faces(const FontFamily& family) {
    const auto& own = family_faces(family);
    if (any_face_opens(own)) return own;
    const auto& fallback = family == FontFamily::proportional() ? own : family_faces(FontFamily::proportional());
    if (!any_face_opens(fallback) && missing_seen_.insert(family).second) missing_.push_back(family);
    return fallback;
}

// Glyph index 0 stands for a character the font lacks, so any other index means the face has it.
std::optional<std::uint32_t> Fonts::first_face_with(const std::vector<std::uint32_t>& faces, char32_t cp) {
    // A deferred face is loaded only here, when no face before it has the character.
    for (std::uint32_t i : faces)
        if (Face* f = ensure_face(i); f && FT_Get_Char_Index(f->ft, cp) != 0) return i;
    return std::nullopt;
}

// Searches only the family itself, without the proportional fallback that layout gets from
// drawing_faces.
std::optional<std::uint32_t> Fonts::face_for(const FontFamily& family, char32_t cp) {
    return first_face_with(family_faces(family), cp);
}

// Uses the same formula as shape, so the result equals a galley's line_height: a height of 2384 in
// a 2048-unit font at size 16 gives 18.625. Without a usable face both fall back to 1.2 times the
// size.
float Fonts::row_height(const FontId& font) {
    for (std::uint32_t i : drawing_faces(font.family))
        if (const Face* f = ensure_face(i)) return f->height / f->units_per_em * font.size * f->data.tweak.scale;
    return font.size * 1.2f;
}

// Unites the outline boxes of all glyphs in galley coordinates. Blank glyphs have no points and
// are skipped, so text of spaces gives nullopt, which is cached as well. The boxes enclose the
// curves' control points and can be slightly larger than the ink.
std::optional<Rect> Fonts::ink_bounds(const Galley& galley) {
    const std::string key = cache_key(galley.text, galley.font, galley.size.x);
    if (auto it = ink_.find(key); it != ink_.end()) return it->second;
    std::optional<Rect> ink;
    for (const PlacedGlyph& g : galley.glyphs) {
        Face* f = face(g.face);
        if (!f) continue;
        f->set_pixel_size(galley.font.size * f->data.tweak.scale);
        if (FT_Load_Glyph(f->ft, g.glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        const FT_GlyphSlot slot = f->ft->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) continue;
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        // FreeType's y axis points up and the galley's down, so yMax gives the top edge: with the
        // baseline at 20 and yMax = 640, the top is 20 - 640 / 64 = 10.
        const Rect r{{g.x + static_cast<float>(box.xMin) / 64.0f, g.y - static_cast<float>(box.yMax) / 64.0f},
                     {g.x + static_cast<float>(box.xMax) / 64.0f, g.y - static_cast<float>(box.yMin) / 64.0f}};
        ink = ink ? ink->union_with(r) : r;
    }
    if (ink_.size() > 4096) ink_.clear();
    ink_.emplace(key, ink);
    return ink;
}

// A width that isn't finite means no limit. Such calls share cache entries with layout_wrapped,
// because both then ask for Fit::none.
std::shared_ptr<const Galley> Fonts::layout(std::string_view text, const FontId& font, float max_width) {
    return cached(text, font, max_width, std::isfinite(max_width) ? Fit::elide : Fit::none);
}

std::shared_ptr<const Galley> Fonts::layout_wrapped(std::string_view text, const FontId& font, float wrap_width) {
    return cached(text, font, wrap_width, std::isfinite(wrap_width) ? Fit::wrap : Fit::none);
}

std::shared_ptr<const Galley> Fonts::cached(std::string_view text, const FontId& font, float width, Fit fit) {
    std::string key = cache_key(text, font, width);
    // The same text and width give different galleys when elided and when wrapped, so the mode is
    // part of the key.
    key.push_back(static_cast<char>(fit));
    if (auto it = galleys_.find(key); it != galleys_.end()) {
        ++stats_.galley_hits;
        // Marks the galley as used in this frame, which postpones its eviction in begin_frame.
        it->second.last_used = frame_;
        return it->second.galley;
    }
    ++stats_.galley_misses;
    std::shared_ptr<const Galley> g = shape(text, font, width, fit);
    galleys_.emplace(std::move(key), CachedGalley{g, frame_});
    return g;
}

// Splits [begin, end) into runs of one face and appends their glyphs with a continuous pen. Faces
// named in face_of must already be open. Characters with a negative entry produce no glyph and no
// width.
void Fonts::shape_line(const std::vector<char32_t>& cps, std::size_t begin, std::size_t end,
                       const std::vector<std::int64_t>& face_of, float size, std::vector<Shaped>& out) {
    hb_buffer_t* buf = hb_buffer_create();
    float pen = 0;
    std::size_t i = begin;
    while (i < end) {
        std::size_t j = i;
        while (j < end && face_of[j] == face_of[i]) ++j;
        if (face_of[i] >= 0) {
            const auto fi = static_cast<std::uint32_t>(face_of[i]);
            Face& f = *faces_[fi];
            const float scale = size * f.data.tweak.scale;
            // With 64 units per pixel the results come back in 1/64 px, so an advance of 640 moves
            // the pen by 10.
            hb_font_set_scale(f.hb, static_cast<int>(std::lround(scale * 64)), static_cast<int>(std::lround(scale * 64)));
            hb_buffer_clear_contents(buf);
            // HarfBuzz gets the whole text plus a range: it can see the characters around the run
            // for context, and the clusters it reports are indexes into cps.
            hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(cps.data()), static_cast<int>(cps.size()),
                                static_cast<unsigned>(i), static_cast<int>(j - i));
            // Clearing the buffer also forgets direction and script, and hb_shape needs them, so
            // they are guessed again for each run.
            hb_buffer_guess_segment_properties(buf);
            hb_shape(f.hb, buf, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
            for (unsigned k = 0; k < n; ++k) {
                // add_row subtracts y_offset from the baseline, so a positive tweak moves the
                // glyph down.
                out.push_back({fi, info[k].codepoint, pen, pos[k].x_offset / 64.0f,
                               pos[k].y_offset / 64.0f - f.data.tweak.y_offset, info[k].cluster});
                pen += pos[k].x_advance / 64.0f;
            }
        }
        i = j;
    }
    hb_buffer_destroy(buf);
    // The pen after the last glyph, as a glyph-less marker at the end.
    out.push_back({0, 0, pen, 0, 0, static_cast<std::uint32_t>(end)});
}

// Lays out each newline-separated paragraph in turn: shape it once as a whole, work out where its
// characters start, then cut rows out of it according to fit.
std::shared_ptr<Galley> Fonts::shape(std::string_view text, const FontId& font, float width, Fit fit) {
    auto g = std::make_shared<Galley>();
    g->text = std::string(text);
    g->font = font;
    const auto& faces = drawing_faces(font.family);
    const float size = font.size;
    std::int64_t primary = -1;
    for (std::uint32_t i : faces)
        if (ensure_face(i)) {
            // The first face that opens sets the metrics for all rows, so characters drawn from
            // other faces don't change the line height.
            primary = i;
            break;
        }
    float ascent = size * 0.8f, line_height = size * 1.2f;
    if (primary >= 0) {
        const Face& p = *faces_[static_cast<std::size_t>(primary)];
        const float k = size * p.data.tweak.scale / p.units_per_em;
        ascent = p.ascender * k;
        line_height = p.height * k;
    }
    g->ascent = ascent;
    g->line_height = line_height;
    const std::vector<char32_t> cps = base_core::text::decode_utf8(text);

    // Face per code point: the first face of the family that has it; a character no face
    // has stays with the run it is in (drawn as that face's missing glyph).
    std::vector<std::int64_t> face_of(cps.size(), -1);
    // Starts at the primary face, so an unknown character at the very beginning has a face too.
    // Without a primary, all entries stay -1 and the galley has rows but no glyphs.
    std::int64_t last = primary;
    if (primary >= 0)
        for (std::size_t i = 0; i < cps.size(); ++i) {
            if (cps[i] == U'\n') continue;
            const auto chosen = first_face_with(faces, cps[i]);
            face_of[i] = chosen ? std::int64_t(*chosen) : last;
            last = face_of[i];
        }

    float widest = 0;
    std::size_t para = 0;
    std::vector<Shaped> shaped;
    std::vector<float> start_x;
    std::vector<bool> boundary;
    // Adds the row for characters [s, e) of the paragraph starting at pb. Pens run through the
    // whole paragraph, so the row's own start is subtracted: if the row begins at pen 84, a glyph
    // at pen 92 lands at x = 8. The last shaped entry is the end marker and is skipped.
    const auto add_row = [&](std::size_t pb, std::size_t s, std::size_t e, std::size_t glyph_limit_cluster) {
        GalleyRow row;
        row.top = line_height * static_cast<float>(g->rows.size());
        row.char_begin = s;
        row.char_end = e;
        row.glyph_begin = g->glyphs.size();
        const float x0 = start_x[s - pb];
        const float baseline = row.top + ascent;
        for (std::size_t k = 0; k + 1 < shaped.size(); ++k) {
            const Shaped& sg = shaped[k];
            if (sg.cluster < s || sg.cluster >= glyph_limit_cluster) continue;
            g->glyphs.push_back({sg.face, sg.glyph, sg.pen - x0 + sg.x_offset, baseline - sg.y_offset, sg.cluster});
        }
        row.glyph_end = g->glyphs.size();
        row.width = std::max(0.0f, start_x[e - pb] - x0);
        widest = std::max(widest, row.width);
        g->rows.push_back(row);
    };
    const auto trim = [&](std::size_t s, std::size_t e) {
        while (e > s && is_space(cps[e - 1])) --e;
        return e;
    };
    const bool one_paragraph = std::ranges::find(cps, U'\n') == cps.end();
    // Runs at least once, so empty text still gets one row, and "a\n" gets two.
    for (;;) {
        std::size_t pe = para;
        while (pe < cps.size() && cps[pe] != U'\n') ++pe;
        shaped.clear();
        shape_line(cps, para, pe, face_of, size, shaped);
        // Pen position where each character of the paragraph starts, and where lines may end.
        const std::size_t n = pe - para;
        const float total = shaped.back().pen;
        start_x.assign(n + 1, total);
        boundary.assign(n + 1, false);
        boundary[n] = true;
        for (std::size_t k = 0; k + 1 < shaped.size(); ++k) {
            const std::size_t c = shaped[k].cluster - para;
            if (c < n) {
                // Several glyphs can belong to one cluster; the leftmost pen is its start.
                start_x[c] = std::min(start_x[c], shaped[k].pen);
                boundary[c] = true;
            }
        }
        // Characters without a glyph of their own take the start of the next one. If "ffi" is a
        // single ligature 18 wide, its characters start at 0, 18 and 18. This also makes the
        // starts non-decreasing, which the early exits in wrapping depend on.
        for (std::size_t c = n; c-- > 0;) start_x[c] = std::min(start_x[c], start_x[c + 1]);
        const auto span_width = [&](std::size_t s, std::size_t e) { return start_x[e - para] - start_x[s - para]; };

        if (fit == Fit::wrap && n > 0) {
            std::size_t s = para;
            while (s < pe) {
                // Zero can mean "nothing fits" because a real break is at least s + 1. With width
                // 50 and 8 per character, "aaa bbb" measures 56, so the row breaks after the first
                // space and shows "aaa", 24 wide. Trailing spaces don't count towards the width.
                std::size_t best = 0;
                for (std::size_t e = s + 1; e <= pe; ++e) {
                    if (e < pe && (!boundary[e - para] || !break_allowed(cps, e))) continue;
                    if (span_width(s, trim(s, e)) > width + 1e-3f) break;
                    best = e;
                }
                if (best == 0) {
                    // A word wider than the line: as many whole clusters as fit, at least one.
                    best = s + 1;
                    while (best < pe && !boundary[best - para]) ++best;
                    for (std::size_t c = best + 1; c <= pe; ++c) {
                        if (!boundary[c - para]) continue;
                        if (span_width(s, c) > width + 1e-3f) break;
                        best = c;
                    }
                }
                // Spaces at the break belong to neither row, so the character ranges of
                // neighbouring rows may leave a gap.
                const std::size_t shown = trim(s, best);
                add_row(para, s, shown, shown);
                s = best;
                while (s < pe && is_space(cps[s])) ++s;
            }
        } else if (fit == Fit::elide && one_paragraph && total > width + 1e-3f && n > 0) {
            std::string mark_text;
            base_core::text::append_utf8(mark_text, ellipsis);
            const std::vector<char32_t> mark_cps{ellipsis};
            std::vector<std::int64_t> mark_face{-1};
            if (const auto mf = first_face_with(faces, ellipsis)) mark_face[0] = *mf;
            else mark_face[0] = primary;
            std::vector<Shaped> mark;
            shape_line(mark_cps, 0, 1, mark_face, size, mark);
            const float mark_w = mark.back().pen;
            std::size_t keep = 0;
            // Keeps the longest prefix that fits with the mark. With width 50, 8 per character and
            // a mark 10 wide, five characters give 40 + 10 = 50 and six are too many. If none
            // fits, the mark stands alone.
            for (std::size_t c = 1; c < n; ++c)
                if (boundary[c] && span_width(para, trim(para, para + c)) + mark_w <= width + 1e-3f) keep = c;
            const std::size_t shown = trim(para, para + keep);
            g->elided = true;
            if (mark_w > width + 1e-3f) {
                // Not even the ellipsis fits: nothing is drawn rather than spill.
                g->rows.push_back(GalleyRow{});
            } else {
                add_row(para, para, shown, shown);
                GalleyRow& row = g->rows.back();
                const float x = row.width;
                const float baseline = row.top + ascent;
                // The mark's glyphs carry the index of the first hidden character as their
                // cluster. They are added after add_row, so the row's end and width have to be
                // extended below.
                for (std::size_t k = 0; k + 1 < mark.size(); ++k)
                    g->glyphs.push_back({mark[k].face, mark[k].glyph, x + mark[k].pen + mark[k].x_offset,
                                         baseline - mark[k].y_offset, static_cast<std::uint32_t>(shown)});
                row.glyph_end = g->glyphs.size();
                row.width = x + mark_w;
                // Plain assignment is enough, as elision happens only in text of one paragraph and
                // this is its only row.
                widest = row.width;
            }
        } else {
            add_row(para, para, pe, pe);
        }
        if (pe >= cps.size()) break;
        para = pe + 1;
    }
    g->lines = static_cast<int>(g->rows.size());
    // Newlines alone account for count + 1 rows, so only rows beyond that come from wrapping.
    g->wrapped = fit == Fit::wrap && g->rows.size() > static_cast<std::size_t>(std::ranges::count(cps, U'\n')) + 1;
    g->size = {widest, line_height * static_cast<float>(g->rows.size())};
    return g;
}

// Returns a glyph's place in the atlas, rasterising it on first use, or nullopt if its face isn't
// open, FreeType fails or the atlas has no room. Failures aren't cached.
std::optional<AtlasGlyph> Fonts::glyph(std::uint32_t face_index, std::uint32_t glyph, float size_points) {
    Face* f = face(face_index);
    if (!f) return std::nullopt;
    const float px = size_points * f->data.tweak.scale * ppp_;
    const float embolden = f->data.embolden;
    // Size is keyed in 1/64 px, the step FreeType is given: 13 points at 1.25 pixels per point is
    // 16.25 px, key 1040. Emboldening needs no place in the key because it is fixed per face.
    const GlyphKey key{face_index, glyph, static_cast<std::uint32_t>(std::lround(px * 64))};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) {
        ++stats_.glyph_hits;
        return it->second;
    }
    ++stats_.glyph_misses;
    f->set_pixel_size(px);
    // Light hinting: crisp horizontal stems without changing advances.
    if (FT_Load_Glyph(f->ft, glyph, FT_LOAD_TARGET_LIGHT) != 0) return std::nullopt;
    const FT_GlyphSlot slot = f->ft->glyph;
    // Has to happen between loading and rendering, as it changes the outline in the slot. The
    // strength is a fraction of the pixel size.
    if (embolden > 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&slot->outline, static_cast<FT_Pos>(std::lround(embolden * px * 64)));
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) return std::nullopt;
    const FT_Bitmap& bm = slot->bitmap;
    AtlasGlyph out;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        auto rect = atlas_.allocate(static_cast<int>(bm.width), static_cast<int>(bm.rows));
        if (!rect) {
            // The atlas is emptied at most once per frame; after that, glyphs that don't fit are
            // left out until begin_frame resets the flag. The glyph map is cleared along with it,
            // or cached rectangles would point at pixels reused by others.
            if (atlas_cleared_this_frame_) return std::nullopt;
            atlas_.clear();
            glyphs_.clear();
            atlas_cleared_this_frame_ = true;
            rect = atlas_.allocate(static_cast<int>(bm.width), static_cast<int>(bm.rows));
            if (!rect) return std::nullopt;
        }
        atlas_.write_coverage(*rect, bm.buffer, bm.pitch);
        out.rect = *rect;
        out.empty = false;
    }
    glyphs_.emplace(key, out);
    return out;
}

void Fonts::begin_frame(std::uint64_t frame, float pixels_per_point) {
    frame_ = frame;
    atlas_cleared_this_frame_ = false;
    // Bitmaps depend on the pixel scale and are dropped when it changes. Galleys are measured in
    // points and stay valid.
    if (pixels_per_point != ppp_) {
        ppp_ = pixels_per_point;
        glyphs_.clear();
        atlas_.clear();
    }
    // The sweep runs on every 60th frame, so a galley last used in frame 10 survives frame 120 and
    // goes at 180. Frame numbers must not run backwards, since the unsigned difference would wrap.
    if (frame % 60 == 0)
        std::erase_if(galleys_, [&](const auto& e) { return frame_ - e.second.last_used > galley_keep_frames; });
}

}  // namespace ui_toolkit::text
