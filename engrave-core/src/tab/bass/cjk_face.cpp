// Face selection and subsetting for the embedded CJK font.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "engrave-core/tab/bass/cjk_font.hpp"

namespace engrave_core::tab::bass {

namespace {

// Used as the PostScript name when the face has no usable one, so base_font is never left without
// a name after its tag.
constexpr const char* kFallbackName = "EmbeddedCJK";

// Debian's TrueType-outlined CJK faces (the Noto CJK faces are CFF and cannot be used).
constexpr const char* kPreferredFonts[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/truetype/arphic/uming.ttc",
    "/usr/share/fonts/truetype/arphic/ukai.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
};

// Owns the FreeType library handle. Every face opened from it has to be closed first, because
// FT_Done_FreeType also destroys the faces that are left. A failed start leaves lib null, which
// embed_cjk_font checks.
struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~FtLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
    // A copy would release the same handle twice.
    FtLibrary(const FtLibrary&) = delete;
    FtLibrary& operator=(const FtLibrary&) = delete;
};

// Lets unique_ptr close a face on every return path.
struct FaceCloser {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// Gives nothing when the file cannot be opened or a read fails, which callers treat as a candidate
// to skip. The preferred paths are not checked for existence beforehand, so this is a normal case.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The size test makes sure the 12-byte header is there before face_count reads the count at bytes
// 8 to 11.
bool is_collection(const std::string& bytes) { return bytes.size() >= 12 && bytes.compare(0, 4, "ttcf") == 0; }

// Anything that is not a collection counts as one face, so callers can loop over indexes in both
// cases.
std::uint32_t face_count(const std::string& bytes) {
    if (!is_collection(bytes)) return 1;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 8;
    const std::uint32_t count =
        (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    // A collection holds one 4-byte offset per face after its 12-byte header; a larger count is damage.
    return std::min<std::uint32_t>(count, static_cast<std::uint32_t>((bytes.size() - 12) / 4));
}

// With a null buffer and a zero length, FreeType only reports the table's size. A missing table
// gives 0, as does any other failure.
FT_ULong table_length(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return 0;
    return length;
}

// A parsed face with TrueType (glyf) outlines, or nothing.
FacePtr open_truetype_face(FT_Library lib, const std::string& bytes, std::uint32_t index) {
    // FreeType reads straight from this buffer without copying it, so bytes must outlive the
    // returned face.
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                           static_cast<FT_Long>(index), &face) != 0) {
        return nullptr;
    }
    // Ownership is taken at once, so that the rejections below also close the face.
    FacePtr owned(face);
    // The font is later embedded as FontFile2 with a CIDFontType2 descendant, which requires
    // TrueType outlines; faces with CFF or CFF2 tables are turned away.
    if (table_length(face, TTAG_glyf) == 0 || table_length(face, TTAG_CFF) != 0 ||
        table_length(face, FT_MAKE_TAG('C', 'F', 'F', '2')) != 0) {
        return nullptr;
    }
    // Lookups pass Unicode code points, so a face without a Unicode charmap would give wrong
    // glyphs.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return nullptr;
    return owned;
}

// Glyph 0 is the missing-glyph shape, so only characters with another index count as covered.
std::size_t covered(FT_Face face, const std::set<char32_t>& characters) {
    std::size_t count = 0;
    for (const char32_t c : characters) count += FT_Get_Char_Index(face, c) != 0 ? 1 : 0;
    return count;
}

// Walks the name records and returns the first PostScript name that can be decoded, reduced to
// ASCII letters, digits and hyphens. A record that decodes but has no such characters gives the
// fallback at once, without trying later records.
std::string postscript_name(FT_Face face) {
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName entry;
        if (FT_Get_Sfnt_Name(face, i, &entry) != 0 || entry.name_id != TT_NAME_ID_PS_NAME) continue;
        std::u32string decoded;
        bool ok = true;
        if (entry.platform_id == TT_PLATFORM_MICROSOFT || entry.platform_id == TT_PLATFORM_APPLE_UNICODE) {
            // Microsoft and Apple Unicode records hold big-endian 16-bit units, so an odd length
            // means damage.
            if (entry.string_len % 2 != 0) ok = false;
            for (FT_UInt k = 0; ok && k + 1 < entry.string_len; k += 2) {
                const char32_t u = (char32_t{entry.string[k]} << 8) | entry.string[k + 1];
                if (u >= 0xD800 && u <= 0xDFFF) ok = false;  // names are plain BMP text here
                decoded.push_back(u);
            }
        } else if (entry.platform_id == TT_PLATFORM_MACINTOSH) {
            for (FT_UInt k = 0; k < entry.string_len; ++k) {
                // Bytes from 0x80 up depend on the Macintosh script of the record, so only plain
                // ASCII is accepted.
                if (entry.string[k] >= 0x80) ok = false;
                decoded.push_back(entry.string[k]);
            }
        } else {
            ok = false;
        }
        if (!ok) continue;
        std::string name;
        for (const char32_t c : decoded) {
            if (c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                name.push_back(static_cast<char>(c));
            }
        }
        return name.empty() ? kFallbackName : name;
    }
    return kFallbackName;
}

// Builds the six capital letters that mark a font subset from an FNV-1a hash of the name and of
// each character with its glyph number. The same input gives the same tag, which keeps output
// repeatable, while different subsets of one face will normally get different tags.
std::string subset_tag(const std::string& name, const CjkFont& font) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    auto mix = [&](unsigned char b) {
        hash ^= b;
        hash *= 0x100000001b3ULL;
    };
    for (const char c : name) mix(static_cast<unsigned char>(c));
    for (const auto& [c, glyph] : font.glyphs) {
        mix(static_cast<unsigned char>(c >> 24));
        mix(static_cast<unsigned char>(c >> 16));
        mix(static_cast<unsigned char>(c >> 8));
        mix(static_cast<unsigned char>(c));
        mix(static_cast<unsigned char>(glyph.first >> 8));
        mix(static_cast<unsigned char>(glyph.first));
    }
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        // Takes base-26 digits from the low end: a hash of 27 would give "BBAAAA".
        tag.push_back(static_cast<char>('A' + hash % 26));
        hash /= 26;
    }
    return tag;
}

// Runs hb-subset on one face; returns the subset program and the old-to-new glyph map.
std::optional<std::pair<std::string, std::map<std::uint16_t, std::uint16_t>>> run_subsetter(
    const std::string& bytes, std::uint32_t index, const std::set<std::uint16_t>& glyphs) {
    // READONLY mode makes the blob refer to the caller's memory without a copy, so bytes must stay
    // alive until this function returns.
    hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    // The face holds its own reference to the blob, so the local one can be dropped here.
    hb_blob_destroy(blob);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    std::optional<std::pair<std::string, std::map<std::uint16_t, std::uint16_t>>> result;
    if (input) {
        hb_set_t* glyph_set = hb_subset_input_glyph_set(input);
        // Glyph 0 is kept because encode_cid_text writes it for characters the font lacks.
        hb_set_add(glyph_set, 0);
        for (const std::uint16_t g : glyphs) hb_set_add(glyph_set, g);
        // Layout tables are not used by the PDF and would pull extra glyphs into the subset.
        hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        // These tags are added to the set of tables the subsetter already drops.
        for (const char* t : {"GSUB", "GPOS", "GDEF", "morx", "kerx", "kern"}) hb_set_add(drop, hb_tag_from_string(t, 4));
        hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face, input);
        if (plan) {
            const hb_map_t* old_to_new = hb_subset_plan_old_to_new_glyph_mapping(plan);
            std::map<std::uint16_t, std::uint16_t> mapping;
            bool complete = true;
            for (const std::uint16_t g : glyphs) {
                // One glyph missing from the plan spoils the whole result, since the text would
                // then point at a glyph that is not in the subset.
                if (!hb_map_has(old_to_new, g)) complete = false;
                else mapping[g] = static_cast<std::uint16_t>(hb_map_get(old_to_new, g));
            }
            hb_face_t* subset = complete ? hb_subset_plan_execute_or_fail(plan) : nullptr;
            if (subset) {
                hb_blob_t* out = hb_face_reference_blob(subset);
                unsigned length = 0;
                const char* data = hb_blob_get_data(out, &length);
                // The bytes are copied into a string before the blob that owns them is released
                // below.
                if (data && length > 0) result.emplace(std::string(data, length), std::move(mapping));
                hb_blob_destroy(out);
                hb_face_destroy(subset);
            }
            hb_subset_plan_destroy(plan);
        }
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(face);
    return result;
}

// PDF font metrics use 1000 units per em, so 1638 units in a 2048-unit face become about 799.8.
float scaled(double units, double per_em) { return static_cast<float>(units * 1000.0 / per_em); }

// Builds the embeddable font from one face: looks up glyphs and advances, subsets the program,
// renumbers the glyphs to match it, then names the font and fills in its metrics. Characters the
// face lacks are left out of the glyph map, and a face with none of them gives nothing.
std::optional<CjkFont> subset_cjk_face(FT_Library lib, const std::string& bytes, std::uint32_t index,
                                       const std::set<char32_t>& characters) {
    FacePtr face = open_truetype_face(lib, bytes, index);
    if (!face) return std::nullopt;
    const double per_em = face->units_per_EM;
    // Every metric below is divided by this value.
    if (per_em == 0) return std::nullopt;

    CjkFont font;
    for (const char32_t c : characters) {
        const FT_UInt gid = FT_Get_Char_Index(face.get(), c);
        if (gid == 0) continue;
        FT_Fixed advance = 0;
        // NO_SCALE returns the advance in font units, so dividing by the em size gives ems: 2048
        // units in a 2048-unit face are 1.0.
        if (FT_Get_Advance(face.get(), gid, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
        font.glyphs[c] = {static_cast<std::uint16_t>(gid), static_cast<float>(static_cast<double>(advance) / per_em)};
    }
    if (font.glyphs.empty()) return std::nullopt;

    std::set<std::uint16_t> used;
    // Several characters may share a glyph; the set asks for each one once.
    for (const auto& [c, glyph] : font.glyphs) used.insert(glyph.first);
    if (auto subset = run_subsetter(bytes, index, used)) {
        font.program = std::move(subset->first);
        // Must happen before the tag and any PDF text are made, since both use the numbers of the
        // embedded program. The lookup cannot miss, because run_subsetter fails unless every
        // requested glyph is mapped.
        for (auto& [c, glyph] : font.glyphs) glyph.first = subset->second.at(glyph.first);
    } else if (is_collection(bytes)) {
        return std::nullopt;
    } else {
        font.program = bytes;
    }

    const std::string name = postscript_name(face.get());
    font.base_font = subset_tag(name, font) + "+" + name;

    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_HEAD));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_HHEA));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
    const FT_ULong os2_length = os2 ? table_length(face.get(), TTAG_OS2) : 0;
    if (head) {
        font.bbox = {scaled(head->xMin, per_em), scaled(head->yMin, per_em), scaled(head->xMax, per_em),
                     scaled(head->yMax, per_em)};
    }
    // Bit 7 of fsSelection asks for the typographic metrics and is defined from OS/2 version 4 on.
    // Version 0xFFFF is FreeType's mark for an absent table.
    const bool typo = os2 && os2->version != 0xFFFF && os2->version >= 4 && os2_length >= 64 &&
                      (os2->fsSelection & (1u << 7)) != 0;
    double ascender = 0;
    double descender = 0;
    if (typo) {
        ascender = os2->sTypoAscender;
        descender = os2->sTypoDescender;
    } else {
        // Otherwise hhea comes first, and each value that is still 0 falls back to the typographic
        // and then the Windows metric. Ascender and descender fall back separately.
        ascender = hhea ? hhea->Ascender : 0;
        if (ascender == 0 && os2) ascender = os2->sTypoAscender;
        if (ascender == 0 && os2) ascender = os2->usWinAscent;
        descender = hhea ? hhea->Descender : 0;
        if (descender == 0 && os2) descender = os2->sTypoDescender;
        // usWinDescent counts downwards as a positive number, while the descent kept here is
        // negative below the baseline.
        if (descender == 0 && os2) descender = -static_cast<double>(os2->usWinDescent);
    }
    font.ascent = scaled(ascender, per_em);
    font.descent = scaled(descender, per_em);
    // sCapHeight exists from version 2 on and ends at byte 90, so a shorter table cannot hold it.
    // The ascent stands in for it then.
    const bool has_cap = os2 && os2->version != 0xFFFF && os2->version >= 2 && os2_length >= 90;
    font.cap_height = has_cap ? scaled(os2->sCapHeight, per_em) : font.ascent;
    FT_Fixed notdef = 0;
    if (FT_Get_Advance(face.get(), 0, FT_LOAD_NO_SCALE, &notdef) != 0) notdef = 0;
    // The advance of glyph 0 becomes the width of every character the font lacks.
    font.default_advance = static_cast<float>(static_cast<double>(notdef) / per_em);
    return font;
}

}  // namespace

// Lists candidate files in order of preference: the fixed paths first, then TrueType fonts that
// fontconfig reports for each language in turn. Files may be missing or unsuitable; embed_cjk_font
// sorts that out.
std::vector<std::filesystem::path> find_cjk_system_font() {
    std::vector<std::filesystem::path> paths;
    for (const char* p : kPreferredFonts) paths.emplace_back(p);
    FcConfig* config = FcInitLoadConfigAndFonts();
    // Without fontconfig data the fixed paths are still worth trying.
    if (!config) return paths;
    for (const char* lang : {"zh-cn", "zh-tw", "ja", "ko"}) {
        FcPattern* pattern = FcPatternCreate();
        FcLangSet* langs = FcLangSetCreate();
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
        FcPatternAddLangSet(pattern, FC_LANG, langs);
        FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
        if (FcFontSet* set = FcFontList(config, pattern, objects)) {
            std::vector<std::filesystem::path> found;
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file) {
                    // The string belongs to the font set, so it is copied into a path before the
                    // set is destroyed.
                    found.emplace_back(reinterpret_cast<const char*>(file));
                }
            }
            std::sort(found.begin(), found.end());  // fontconfig's list order is not stable between caches
            for (auto& f : found) {
                // A font that supports several languages is listed once, at its earliest place.
                if (std::find(paths.begin(), paths.end(), f) == paths.end()) paths.push_back(std::move(f));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcLangSetDestroy(langs);
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return paths;
}

// Returns the first face, in candidate order, that covers every character and can be embedded.
// Faces with partial coverage are only remembered during that search and are tried afterwards,
// best coverage first. No characters, or no usable face at all, gives nothing.
std::optional<CjkFont> embed_cjk_font(const std::vector<std::filesystem::path>& candidates,
                                      const std::set<char32_t>& characters) {
    FtLibrary ft;
    if (!ft.lib || characters.empty()) return std::nullopt;
    struct Partial {
        std::size_t count;
        std::size_t position;
        std::uint32_t face;
    };
    // Holds positions instead of font data, so large files do not pile up in memory; a file is
    // read again if its turn comes.
    std::vector<Partial> partial;
    for (std::size_t position = 0; position < candidates.size(); ++position) {
        const auto bytes = read_file(candidates[position]);
        if (!bytes) continue;
        const std::uint32_t faces = face_count(*bytes);
        for (std::uint32_t index = 0; index < faces; ++index) {
            FacePtr face = open_truetype_face(ft.lib, *bytes, index);
            if (!face) continue;
            const std::size_t count = covered(face.get(), characters);
            // subset_cjk_face opens the face itself, so this one is closed first.
            face.reset();
            if (count == characters.size()) {
                if (auto font = subset_cjk_face(ft.lib, *bytes, index, characters)) return font;
            } else if (count > 0) {
                partial.push_back({count, position, index});
            }
        }
    }
    // At equal coverage the earlier candidate wins, and the stable sort keeps faces of one file in
    // index order.
    std::stable_sort(partial.begin(), partial.end(), [](const Partial& a, const Partial& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.position < b.position;
    });
    for (const Partial& p : partial) {
        const auto bytes = read_file(candidates[p.position]);
        if (!bytes) continue;
        if (auto font = subset_cjk_face(ft.lib, *bytes, p.face, characters)) return font;
    }
    return std::nullopt;
}

}  // namespace engrave_core::tab::bass
