/*
 * Checks how a CJK font is embedded in a PDF, from choosing a font file to the text codes and
 * objects written for it. Hand-made CjkFont values drive the tests of the character map, the
 * encoding and the object layout, so these need no font file. The tests that subset real fonts
 * depend on files installed on the machine and skip when those are absent.
 */
#include <gtest/gtest.h>

#include "engrave-core/tab/bass/cjk_font.hpp"
#include "tool_helpers.hpp"

namespace {

using namespace engrave_core::tab::bass;
using namespace engrave_core;

// Gives consecutive characters from U+4E00 the glyphs 1, 2, 3 and so on. Glyph 0 stays unassigned,
// because the encoder writes 0 for a character the font lacks.
CjkFont font_with_glyphs(std::size_t count) {
    CjkFont f;
    f.base_font = "AAAAAA+Test";
    f.default_advance = 0.5f;
    for (std::size_t i = 0; i < count; ++i) f.glyphs[0x4E00 + static_cast<char32_t>(i)] = {static_cast<std::uint16_t>(i + 1), 1.0f};
    return f;
}

TEST(ToUnicodeCmap, FixedHeadAndBlocksOfAHundred) {
    const std::string cmap = build_to_unicode_cmap(font_with_glyphs(250));
    const std::string head_end = "endcodespacerange\n";
    EXPECT_EQ(cmap.find(head_end) + head_end.size(), 238u);
    EXPECT_EQ(test_tools::count_of(cmap, " beginbfchar\n"), 3u);
    EXPECT_NE(cmap.find("100 beginbfchar\n<0001> <4E00>\n"), std::string::npos);
    // 250 entries split into blocks of 100, 100 and 50. The last block opens with entry 201: glyph
    // 0xC9 and character 0x4E00 + 200 = 0x4EC8.
    EXPECT_NE(cmap.find("50 beginbfchar\n<00C9> <4EC8>\n"), std::string::npos);
    EXPECT_TRUE(cmap.ends_with("endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"));
}

// Two characters share glyph 3, and the map keeps the lower one, U+4E00. U+1F600 lies above
// U+FFFF, so it is written as the UTF-16 pair D83D DE00.
TEST(ToUnicodeCmap, SurrogatePairsAndSmallestCharacterPerGlyph) {
    CjkFont f;
    f.glyphs[0x1F600] = {7, 1.0f};
    f.glyphs[0x4E01] = {3, 1.0f};
    f.glyphs[0x4E00] = {3, 1.0f};
    const std::string cmap = build_to_unicode_cmap(f);
    EXPECT_NE(cmap.find("2 beginbfchar\n<0003> <4E00>\n<0007> <D83DDE00>\nendbfchar\n"), std::string::npos) << cmap;
}

TEST(CjkText, EncodingAndWidths) {
    CjkFont f = font_with_glyphs(2);
    // The font lacks "A", so it becomes the code 00 00 in the middle. The explicit length 6 is
    // needed because the expected bytes contain zeros.
    EXPECT_EQ(encode_cid_text(f, "\xE4\xB8\x80" "A\xE4\xB8\x81"), std::string("\x00\x01\x00\x00\x00\x02", 6));
    // One glyph of advance 1.0 plus the default 0.5 for the missing "A", times size 10, gives 15.
    EXPECT_FLOAT_EQ(cjk_text_width(f, "\xE4\xB8\x80" "A", 10.0f), 15.0f);
}

TEST(CjkFontObjects, WidthArrayRunsAndObjectOrder) {
    CjkFont f;
    f.base_font = "ABCDEF+Test";
    f.program = std::string(200, 'x');
    f.default_advance = 0.5f;
    f.glyphs['a'] = {1, 0.6f};
    f.glyphs['b'] = {2, 0.7f};
    f.glyphs['c'] = {5, 1.0f};
    pdf::Document doc("1.5");
    const auto type0 = add_cjk_font_objects(doc, f);
    ASSERT_TRUE(type0.has_value());
    ASSERT_TRUE(type0->has_value());
    // Objects are numbered as they are added: font program 1, descriptor 2, descendant font 3,
    // ToUnicode map 4, and the returned Type0 font 5.
    EXPECT_EQ(**type0, 5u);
    doc.set_root(doc.add(pdf::Dictionary{}.set("Type", pdf::name("Catalog"))));
    const std::string bytes = doc.serialize().value();
    // Glyph 0 takes the default advance, 500, and runs on into glyphs 1 and 2. Glyphs 3 and 4 are
    // unused, so glyph 5 starts a new run.
    EXPECT_NE(bytes.find("/W [0 [500 600 700] 5 [1000]]"), std::string::npos) << bytes;
    // 200 repeated bytes compress well below the threshold.
    EXPECT_NE(bytes.find("1 0 obj\n<</Length1 200 /Filter /FlateDecode /Length"), std::string::npos);
    EXPECT_NE(bytes.find("/FontFile2 1 0 R"), std::string::npos);
    EXPECT_NE(bytes.find("/FontDescriptor 2 0 R /DW 1000"), std::string::npos);
    EXPECT_NE(bytes.find("/CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"), std::string::npos);
    EXPECT_NE(bytes.find("/Encoding /Identity-H /DescendantFonts [3 0 R] /ToUnicode 4 0 R"), std::string::npos);
    // Passing no font is a success that carries no object number, not an error.
    EXPECT_FALSE(add_cjk_font_objects(doc, std::nullopt).value().has_value());
}

TEST(FindCjkSystemFont, DebianTrueTypeFacesComeFirst) {
    const auto paths = find_cjk_system_font();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
    // fontconfig adds only TrueType faces; the CFF Noto CJK collections never appear.
    for (const auto& p : paths) EXPECT_EQ(p.string().find("NotoSansCJK"), std::string::npos) << p;
}

TEST(EmbedCjkFont, NoReadableCandidateGivesNothing) {
    EXPECT_FALSE(embed_cjk_font({"/nonexistent/font.ttc"}, {0x4F60}).has_value());
}

TEST(EmbedCjkFont, SkipsCffFacesAndSubsetsTrueType) {
    const std::filesystem::path noto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const std::filesystem::path wqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    if (std::filesystem::exists(noto)) {
        EXPECT_FALSE(embed_cjk_font({noto}, {0x4F60}).has_value());
    }
    // The skip comes after the CFF check, so that check still runs where only the Noto file is
    // installed.
    if (!std::filesystem::exists(wqy)) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    const auto font = embed_cjk_font({noto, wqy}, {0x4F60, 0x597D});
    ASSERT_TRUE(font.has_value());
    // The name is a tag of six capital letters, a plus sign and the font's own name, hence the 7
    // extra characters.
    EXPECT_EQ(font->base_font.size(), 7u + std::string("WenQuanYiMicroHei").size());
    EXPECT_EQ(font->base_font.substr(6), "+WenQuanYiMicroHei");
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(font->base_font[i] >= 'A' && font->base_font[i] <= 'Z');
    ASSERT_EQ(font->glyphs.size(), 2u);
    // The subset renumbers glyphs compactly after .notdef.
    for (const auto& [c, glyph] : font->glyphs) EXPECT_LE(glyph.first, 2u);
    EXPECT_LT(font->program.size(), 100000u);
    EXPECT_GT(font->ascent, 0.0f);
    EXPECT_LT(font->descent, 0.0f);
}

TEST(EmbedCjkFont, PartialFacesRankByCoverageThenListPosition) {
    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::filesystem::path wqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    if (!std::filesystem::exists(dejavu) || !std::filesystem::exists(wqy)) GTEST_SKIP() << "fonts missing";
    // DejaVu has the snowman but no Chinese; WenQuanYi has Chinese but no snowman.
    const auto more = embed_cjk_font({dejavu, wqy}, {0x2603, 0x4F60, 0x597D});
    // DejaVu covers one of the three characters and WenQuanYi two, so the second file in the list
    // wins. The snowman it lacks then encodes as glyph 0.
    ASSERT_TRUE(more.has_value());
    EXPECT_TRUE(more->base_font.ends_with("+WenQuanYiMicroHei"));
    EXPECT_EQ(encode_cid_text(*more, "\xE2\x98\x83"), std::string("\x00\x00", 2));
    // Each face now covers one of the two characters, so the earlier file wins the tie, and just
    // its one glyph is embedded.
    const auto tie = embed_cjk_font({dejavu, wqy}, {0x2603, 0x4F60});
    ASSERT_TRUE(tie.has_value());
    EXPECT_TRUE(tie->base_font.ends_with("+DejaVuSans"));
    EXPECT_EQ(tie->glyphs.size(), 1u);
}

}  // namespace
