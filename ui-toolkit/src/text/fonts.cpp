#include "ui-toolkit/text/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <hb-ft.h>
#include <hb.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "base-core/unicode_text.hpp"

namespace ui_toolkit::text {
namespace {

// Galleys unused for this many frames leave the cache.
constexpr std::uint64_t galley_keep_frames = 120;
constexpr char32_t ellipsis = U'\u2026';

FT_Library lib(void* p) { return static_cast<FT_Library>(p); }

void apply_variations(FT_Face face, hb_font_t* font, const std::vector<FontVariation>& variations) {
    if (variations.empty() || !FT_HAS_MULTIPLE_MASTERS(face)) return;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) != 0) return;
    std::vector<FT_Fixed> coords(mm->num_axis);
    for (FT_UInt a = 0; a < mm->num_axis; ++a) {
        const FT_Var_Axis& axis = mm->axis[a];
        FT_Fixed value = axis.def;
        for (const FontVariation& v : variations)
            if (v.tag == axis.tag) value = static_cast<FT_Fixed>(std::lround(v.value * 65536.0));
        coords[a] = std::clamp(value, axis.minimum, axis.maximum);
    }
    FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
    FT_Done_MM_Var(face->glyph->library, mm);
    std::vector<hb_variation_t> hv;
    for (const FontVariation& v : variations) hv.push_back({v.tag, v.value});
    hb_font_set_variations(font, hv.data(), static_cast<unsigned>(hv.size()));
}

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

struct Fonts::Face {
    FontData data;  // keeps the bytes alive
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    float units_per_em = 1000;
    float ascender = 0, descender = 0, height = 0;  // font units
    float current_px = 0;                           // size FreeType is set to

    ~Face() {
        if (hb) hb_font_destroy(hb);
        if (ft) FT_Done_Face(ft);
    }
    void set_pixel_size(float px) {
        if (px == current_px) return;
        FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(px * 64)), 72, 72);
        current_px = px;
    }
};

Fonts::Fonts(FontDefinitions definitions) : initial_(definitions), defs_(std::move(definitions)) {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    ft_ = l;
}

Fonts::~Fonts() {
    faces_.clear();
    if (ft_) FT_Done_FreeType(lib(ft_));
}

bool Fonts::add_font(const FontInsert& insert) {
    if (defs_.font_data.contains(insert.name)) return false;
    defs_.font_data.emplace(insert.name, insert.data);
    for (const FontFamilyInsert& f : insert.families) {
        auto& names = defs_.families[f.family];
        if (f.priority == FontPriority::highest) names.insert(names.begin(), insert.name);
        else names.push_back(insert.name);
    }
    family_cache_.clear();
    galleys_.clear();
    return true;
}

const std::string& Fonts::face_name(std::uint32_t face) const { return face_names_.at(face); }

Fonts::Face* Fonts::face(std::uint32_t index) { return index < faces_.size() ? faces_[index].get() : nullptr; }

const std::vector<std::uint32_t>& Fonts::family_faces(const FontFamily& family) {
    if (auto it = family_cache_.find(family); it != family_cache_.end()) return it->second;
    std::vector<std::uint32_t> out;
    if (auto names = defs_.families.find(family); names != defs_.families.end()) {
        for (const std::string& name : names->second) {
            if (auto known = face_index_.find(name); known != face_index_.end()) {
                if (faces_[known->second]) out.push_back(known->second);
                continue;
            }
            const auto data = defs_.font_data.find(name);
            auto face = std::make_unique<Face>();
            bool ok = false;
            if (data != defs_.font_data.end()) {
                face->data = data->second;
                ok = FT_New_Memory_Face(lib(ft_), reinterpret_cast<const FT_Byte*>(face->data.bytes.data()),
                                        static_cast<FT_Long>(face->data.bytes.size()), face->data.index,
                                        &face->ft) == 0 &&
                     FT_IS_SCALABLE(face->ft);
            }
            const auto index = static_cast<std::uint32_t>(faces_.size());
            face_index_.emplace(name, index);
            face_names_.push_back(name);
            if (!ok) {
                faces_.push_back(nullptr);  // unreadable: skipped from now on
                continue;
            }
            hb_face_t* hf = hb_ft_face_create_referenced(face->ft);
            face->hb = hb_font_create(hf);
            hb_face_destroy(hf);
            apply_variations(face->ft, face->hb, face->data.variations);
            face->units_per_em = face->ft->units_per_EM;
            face->ascender = face->ft->ascender;
            face->descender = face->ft->descender;
            face->height = face->ft->height;
            faces_.push_back(std::move(face));
            out.push_back(index);
        }
    }
    return family_cache_.emplace(family, std::move(out)).first->second;
}

std::optional<std::uint32_t> Fonts::face_for(const FontFamily& family, char32_t cp) {
    for (std::uint32_t i : family_faces(family))
        if (FT_Get_Char_Index(faces_[i]->ft, cp) != 0) return i;
    return std::nullopt;
}

float Fonts::row_height(const FontId& font) {
    const auto& faces = family_faces(font.family);
    if (faces.empty()) return font.size * 1.2f;
    const Face& f = *faces_[faces.front()];
    return f.height / f.units_per_em * font.size * f.data.tweak.scale;
}

std::shared_ptr<const Galley> Fonts::layout(std::string_view text, const FontId& font, float max_width) {
    std::string key = cache_key(text, font, max_width);
    if (auto it = galleys_.find(key); it != galleys_.end()) {
        ++stats_.galley_hits;
        it->second.last_used = frame_;
        return it->second.galley;
    }
    ++stats_.galley_misses;
    std::shared_ptr<const Galley> g = shape(text, font, max_width);
    galleys_.emplace(std::move(key), CachedGalley{g, frame_});
    return g;
}

std::shared_ptr<Galley> Fonts::shape(std::string_view text, const FontId& font, float max_width) {
    auto g = std::make_shared<Galley>();
    g->text = std::string(text);
    g->font = font;
    const auto& faces = family_faces(font.family);
    const float size = font.size;
    float ascent = size * 0.8f, line_height = size * 1.2f;
    if (!faces.empty()) {
        const Face& primary = *faces_[faces.front()];
        const float k = size * primary.data.tweak.scale / primary.units_per_em;
        ascent = primary.ascender * k;
        line_height = primary.height * k;
    }
    g->ascent = ascent;
    g->line_height = line_height;
    const std::vector<char32_t> cps = base_core::text::decode_utf8(text);

    // Face per code point: the first face of the family that has it; a character no face
    // has stays with the run it is in (drawn as that face's missing glyph).
    std::vector<std::int64_t> face_of(cps.size(), -1);
    std::int64_t last = faces.empty() ? std::int64_t{-1} : std::int64_t{faces.front()};
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == U'\n') continue;
        std::int64_t chosen = -1;
        for (std::uint32_t f : faces)
            if (FT_Get_Char_Index(faces_[f]->ft, cps[i]) != 0) {
                chosen = f;
                break;
            }
        face_of[i] = chosen >= 0 ? chosen : last;
        last = face_of[i];
    }

    hb_buffer_t* buf = hb_buffer_create();
    float width = 0, line_x = 0, baseline = ascent;
    int lines = 1;
    std::size_t i = 0;
    while (i < cps.size()) {
        if (cps[i] == U'\n') {
            width = std::max(width, line_x);
            line_x = 0;
            baseline += line_height;
            ++lines;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < cps.size() && cps[j] != U'\n' && face_of[j] == face_of[i]) ++j;
        if (face_of[i] >= 0) {
            Face& f = *faces_[static_cast<std::size_t>(face_of[i])];
            const float scale = size * f.data.tweak.scale;
            hb_font_set_scale(f.hb, static_cast<int>(std::lround(scale * 64)), static_cast<int>(std::lround(scale * 64)));
            hb_buffer_clear_contents(buf);
            hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(cps.data()), static_cast<int>(cps.size()),
                                static_cast<unsigned>(i), static_cast<int>(j - i));
            hb_buffer_guess_segment_properties(buf);
            hb_shape(f.hb, buf, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
            for (unsigned k = 0; k < n; ++k) {
                g->glyphs.push_back({static_cast<std::uint32_t>(face_of[i]), info[k].codepoint,
                                     line_x + pos[k].x_offset / 64.0f,
                                     baseline - pos[k].y_offset / 64.0f + f.data.tweak.y_offset});
                line_x += pos[k].x_advance / 64.0f;
            }
        }
        i = j;
    }
    hb_buffer_destroy(buf);
    width = std::max(width, line_x);

    if (lines == 1 && std::isfinite(max_width) && width > max_width && !g->glyphs.empty()) {
        // Cut at the last glyph that leaves room for the ellipsis, then add it.
        std::string mark;
        base_core::text::append_utf8(mark, ellipsis);
        auto tail = shape(mark, font, std::numeric_limits<float>::infinity());
        const float room = std::max(0.0f, max_width - tail->size.x);
        std::size_t keep = 0;
        while (keep + 1 < g->glyphs.size() && g->glyphs[keep + 1].x <= room) ++keep;
        if (g->glyphs[0].x > room || keep == 0) keep = 0;
        // keep glyphs [0, keep) end at the pen position of glyph `keep`
        const float cut_x = keep < g->glyphs.size() ? g->glyphs[keep].x : width;
        g->glyphs.resize(keep);
        for (PlacedGlyph p : tail->glyphs) {
            p.x += cut_x;
            g->glyphs.push_back(p);
        }
        width = cut_x + tail->size.x;
        g->elided = true;
    }
    g->size = {width, line_height * static_cast<float>(lines)};
    g->lines = lines;
    return g;
}

std::optional<AtlasGlyph> Fonts::glyph(std::uint32_t face_index, std::uint32_t glyph, float size_points) {
    Face* f = face(face_index);
    if (!f) return std::nullopt;
    const float px = size_points * f->data.tweak.scale * ppp_;
    const GlyphKey key{face_index, glyph, static_cast<std::uint32_t>(std::lround(px * 64))};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) {
        ++stats_.glyph_hits;
        return it->second;
    }
    ++stats_.glyph_misses;
    f->set_pixel_size(px);
    // Light hinting: crisp horizontal stems without changing advances.
    if (FT_Load_Glyph(f->ft, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER) != 0) return std::nullopt;
    const FT_GlyphSlot slot = f->ft->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    AtlasGlyph out;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        auto rect = atlas_.allocate(static_cast<int>(bm.width), static_cast<int>(bm.rows));
        if (!rect) {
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
    if (pixels_per_point != ppp_) {
        ppp_ = pixels_per_point;
        glyphs_.clear();
        atlas_.clear();
    }
    if (frame % 60 == 0)
        std::erase_if(galleys_, [&](const auto& e) { return frame_ - e.second.last_used > galley_keep_frames; });
}

}  // namespace ui_toolkit::text
