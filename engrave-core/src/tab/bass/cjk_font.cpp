/*
 * Writes an embedded CJK font into a PDF document and encodes and measures text set in it. The
 * link between the two is the glyph number: text is stored as two-byte glyph numbers of the
 * embedded program, so the font's glyph map has to match that program exactly. Characters the font
 * lacks become glyph 0 and take the default advance, both when encoding and when measuring. A
 * separate character map leads the glyph numbers back to Unicode, so text can be searched and
 * copied.
 */
#include "engrave-core/tab/bass/cjk_font.hpp"

#include <cmath>
#include <cstdio>

#include "base-core/unicode_text.hpp"

namespace engrave_core::tab::bass {

namespace {

// A bfchar section in a CMap may hold at most 100 entries.
constexpr int kBfcharBlock = 100;

std::int64_t round_width(float ems) {
    const double v = static_cast<double>(ems) * 1000.0;
    // Turns ems into thousandths, so 0.5 gives 500. A width that is not finite becomes 0, because
    // converting it to an integer would be undefined.
    return std::isfinite(v) ? static_cast<std::int64_t>(std::round(v)) : 0;
}

void append_hex4(std::string& out, unsigned v) {
    char buf[8];
    // The mask keeps the result at four digits, which also fits the buffer.
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    out += buf;
}

}  // namespace

std::string build_to_unicode_cmap(const CjkFont& font) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n"
        "12 dict begin\n"
        "begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n"
        "/CMapType 2 def\n"
        "1 begincodespacerange\n"
        "<0000> <FFFF>\n"
        "endcodespacerange\n";
    // The smallest character wins for a glyph shared by several.
    std::map<std::uint16_t, std::uint32_t> pairs;
    // try_emplace leaves an existing entry alone, so the first character seen for a glyph stays.
    for (const auto& [character, glyph] : font.glyphs) pairs.try_emplace(glyph.first, character);
    auto it = pairs.begin();
    while (it != pairs.end()) {
        std::vector<std::pair<std::uint16_t, std::uint32_t>> block;
        while (it != pairs.end() && block.size() < kBfcharBlock) block.push_back(*it++);
        // The section header must state the exact number of entries: 250 glyphs are written as
        // sections of 100, 100 and 50.
        out += std::to_string(block.size()) + " beginbfchar\n";
        for (const auto& [gid, c] : block) {
            out += "<";
            append_hex4(out, gid);
            out += "> <";
            if (c >= 0x10000) {
                const unsigned v = c - 0x10000;
                // The target is UTF-16BE, so a character above U+FFFF takes two units: U+20000 is
                // written as D840DC00.
                append_hex4(out, 0xD800 + (v >> 10));
                append_hex4(out, 0xDC00 + (v & 0x3FF));
            } else {
                append_hex4(out, c);
            }
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// Gives two bytes for each character, high byte first, as the Identity-H encoding expects. Glyph
// number 0x0123 becomes the bytes 01 and 23.
std::string encode_cid_text(const CjkFont& font, std::string_view text) {
    std::string out;
    for (const char32_t c : base_core::text::decode_utf8(text)) {
        const auto it = font.glyphs.find(c);
        const std::uint16_t gid = it == font.glyphs.end() ? 0 : it->second.first;
        out.push_back(static_cast<char>(gid >> 8));
        out.push_back(static_cast<char>(gid & 0xFF));
    }
    return out;
}

// Sums the advances in ems and scales by the font size: two characters of 1.0 em at size 12
// measure 24. No kerning is applied.
float cjk_text_width(const CjkFont& font, std::string_view text, float size) {
    float sum = 0.0f;
    for (const char32_t c : base_core::text::decode_utf8(text)) {
        const auto it = font.glyphs.find(c);
        sum += it == font.glyphs.end() ? font.default_advance : it->second.second;
    }
    return size * sum;
}

// Adds the objects from the leaves up, since each one refers to the id of an earlier one: font
// file, descriptor, CID font, character map, then the Type0 font whose id is returned. No font
// gives an empty id, which is not an error.
std::expected<std::optional<std::uint32_t>, pdf::PdfError> add_cjk_font_objects(pdf::Document& document,
                                                                                 const std::optional<CjkFont>& font) {
    using pdf::Array;
    using pdf::Dictionary;
    using pdf::Object;
    if (!font) return std::optional<std::uint32_t>{};

    pdf::Stream file;
    // Length1 is the size of the uncompressed program, whichever form is stored below.
    file.dictionary.set("Length1", Object(static_cast<std::int64_t>(font->program.size())));
    auto packed = pdf::deflate_bytes(font->program);
    if (!packed) return std::unexpected(packed.error());
    // Compression has to save more than 19 bytes to be used: a 1000-byte program is stored packed
    // at 980 bytes but raw at 981.
    if (packed->size() + 19 < font->program.size()) {
        file.dictionary.set("Filter", pdf::name("FlateDecode"));
        file.data = std::move(*packed);
    } else {
        file.data = font->program;
    }
    const std::uint32_t file_id = document.add_stream(std::move(file));

    Dictionary descriptor;
    descriptor.set("Type", pdf::name("FontDescriptor"))
        .set("FontName", pdf::name(font->base_font))
        .set("Flags", 4)
        .set("FontBBox", Array{{pdf::real(font->bbox[0]), pdf::real(font->bbox[1]), pdf::real(font->bbox[2]),
                                pdf::real(font->bbox[3])}})
        .set("ItalicAngle", 0)
        .set("Ascent", pdf::real(font->ascent))
        .set("Descent", pdf::real(font->descent))
        .set("CapHeight", pdf::real(font->cap_height))
        .set("StemV", 80)
        .set("FontFile2", pdf::ref(file_id));
    const std::uint32_t descriptor_id = document.add(std::move(descriptor));

    std::map<std::uint16_t, std::int64_t> widths;
    // Glyph 0 is listed with its own width, so that viewers agree with cjk_text_width on missing
    // characters. The map also puts the glyph numbers in the ascending order the runs below rely
    // on.
    widths[0] = round_width(font->default_advance);
    for (const auto& [c, glyph] : font->glyphs) widths[glyph.first] = round_width(glyph.second);
    Array w;
    for (auto it = widths.begin(); it != widths.end();) {
        const std::uint16_t first = it->first;
        Array run;
        // Wider than the glyph number, so that counting past 65535 does not wrap back to 0.
        std::uint32_t next = first;
        // Gathers consecutive glyph numbers into one run: glyphs 0, 1, 2 and 5 are written as 0 [a
        // b c] 5 [d].
        while (it != widths.end() && it->first == next) {
            run.items.emplace_back(it->second);
            ++it;
            ++next;
        }
        w.items.emplace_back(static_cast<std::int64_t>(first));
        w.items.emplace_back(std::move(run));
    }

    Dictionary system_info;
    system_info.set("Registry", pdf::String{"Adobe", false})
        .set("Ordering", pdf::String{"Identity", false})
        .set("Supplement", 0);
    Dictionary cid_font;
    cid_font.set("Type", pdf::name("Font"))
        .set("Subtype", pdf::name("CIDFontType2"))
        .set("BaseFont", pdf::name(font->base_font))
        .set("CIDSystemInfo", std::move(system_info))
        .set("FontDescriptor", pdf::ref(descriptor_id))
        .set("DW", 1000)
        .set("W", std::move(w))
        .set("CIDToGIDMap", pdf::name("Identity"));
    const std::uint32_t cid_id = document.add(std::move(cid_font));

    pdf::Stream to_unicode;
    to_unicode.data = build_to_unicode_cmap(*font);
    const std::uint32_t cmap_id = document.add_stream(std::move(to_unicode));

    Dictionary type0;
    type0.set("Type", pdf::name("Font"))
        .set("Subtype", pdf::name("Type0"))
        .set("BaseFont", pdf::name(font->base_font))
        .set("Encoding", pdf::name("Identity-H"))
        .set("DescendantFonts", Array{{pdf::ref(cid_id)}})
        .set("ToUnicode", pdf::ref(cmap_id));
    return std::optional<std::uint32_t>{document.add(std::move(type0))};
}

}  // namespace engrave_core::tab::bass
