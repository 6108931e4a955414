/*
 * Tests the font pipeline from raw bytes to drawn glyphs. The first tests feed small made-up files
 * to the header check, the brotli expansion and the upward directory search, telling candidates
 * apart by their filler bytes. The later ones install the kit fonts into a real context and ask
 * which face serves each character, how much ink it lays down and when it is loaded. Those that
 * draw Chinese characters need Noto Sans CJK SC to be found.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "kit_harness.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"

namespace zelo_kit::fonts {
namespace {

namespace fs = std::filesystem;
using namespace zelo_kit::testing;

std::vector<std::byte> bytes_of(std::string_view s) {
    std::vector<std::byte> b(s.size());
    std::memcpy(b.data(), s.data(), s.size());
    return b;
}

std::vector<std::byte> brotli(const std::vector<std::byte>& in) {
    std::vector<std::byte> out(BrotliEncoderMaxCompressedSize(in.size()) + 16);
    // Goes in as the room available and comes back as the number of bytes written, which the
    // resize below trims to.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                      reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

void write(const fs::path& p, const std::vector<std::byte>& b) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before any search opens it.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A scratch directory that lives as long as the object. Process id and test name keep parallel
// runs apart, and since the name comes from the running test, it must be created inside a test
// body.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("zelo-fonts-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

TEST(FontFiles, MagicNumbersAndLength) {
    // One byte too short: the same header with 12 bytes passes below.
    EXPECT_FALSE(is_font_data(bytes_of("OTTO1234567")));  // 11 bytes
    for (const char* head : {"OTTO", "true", "ttcf"}) EXPECT_TRUE(is_font_data(bytes_of(std::string(head) + "12345678")));
    // The explicit length 4 is needed because this header begins with a zero byte, and a plain C
    // string would end there and lose it.
    EXPECT_TRUE(is_font_data(bytes_of(std::string("\x00\x01\x00\x00", 4) + "12345678")));
    // Long enough at 24 bytes, so it is the header that gets it refused.
    EXPECT_FALSE(is_font_data(bytes_of("wOF2" + std::string(20, 'x'))));
}

TEST(FontFiles, BrotliExpansionMustDecodeAndBeFontData) {
    const auto font = bytes_of("OTTO" + std::string(5000, 'g'));
    EXPECT_EQ(expand_brotli_font(brotli(font)), font);
    // This stream decodes without error, so only the check on the expanded bytes can reject it;
    // the next one already fails to decode.
    EXPECT_FALSE(expand_brotli_font(brotli(bytes_of(std::string(5000, 'g')))));  // not a font
    EXPECT_FALSE(expand_brotli_font(bytes_of("definitely not brotli")));
}

TEST(FontFiles, ExpansionBeyondTheCapIsRefused) {
    // 70 MiB of one byte compress to very little.
    std::vector<std::byte> big(70u << 20, std::byte{'x'});
    // With a valid font header in place, size is the only reason left to refuse the data.
    std::memcpy(big.data(), "OTTO", 4);
    EXPECT_FALSE(expand_brotli_font(brotli(big)));
}

TEST(CjkSearch, AFontTwoLevelsAboveTheProgramWins) {
    TempDir t;
    const fs::path exe_dir = t.path / "opt" / "app" / "bin";
    fs::create_directories(exe_dir);
    // Filled with 'c', while the font further up is filled with 'z', so the bytes found show which
    // file won.
    const auto compressed_font = bytes_of("OTTO" + std::string(100, 'c'));
    write(t.path / "opt" / "fonts" / "NotoSansCJKsc-Regular.otf.br", brotli(compressed_font));
    write(t.path / "fonts" / "NotoSansCJKsc-Regular.otf", bytes_of("OTTO" + std::string(100, 'z')));  // further up
    // From bin the walk passes app and reaches opt, whose fonts directory is nearer than the one
    // at the top. The result is compared with the expanded bytes, not with the compressed file.
    const auto found = search_cjk_font({exe_dir});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found->bytes, compressed_font);
}

TEST(CjkSearch, ABrokenCompressedFileFallsToThePlainOneBesideIt) {
    TempDir t;
    // Its content is no brotli stream, so the search has to treat this candidate as absent and go
    // on rather than give up.
    write(t.path / "resources" / "fonts" / "NotoSansCJKsc-Regular.otf.br", bytes_of("broken brotli stream"));
    const auto plain = bytes_of(std::string("\x00\x01\x00\x00", 4) + std::string(40, 'p'));
    write(t.path / "resources" / "fonts" / "NotoSansCJKsc-Regular.otf", plain);
    const auto found = search_cjk_font({t.path});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found->bytes, plain);
    EXPECT_FALSE(search_cjk_font({"/nonexistent-zelo-kit/a/b"}));
}

TEST(CjkSearch, TheWalkStopsAfterSixLevels) {
    TempDir t;
    fs::path deep = t.path;
    // The start directory counts as the first level. From the sixth "d" the six levels end at the
    // outermost "d", one short of the font; from its parent the sixth level is the directory that
    // holds it.
    for (int i = 0; i < 6; ++i) deep /= "d";
    fs::create_directories(deep);
    write(t.path / "fonts" / "NotoSansCJKsc-Regular.otf", bytes_of("OTTO" + std::string(20, 'q')));
    EXPECT_FALSE(search_cjk_font({deep}));  // the font is seven levels up
    EXPECT_TRUE(search_cjk_font({deep.parent_path()}));
}

TEST(KitFonts, InstallingTwiceKeepsOneCopyOfEachFont) {
    Context ctx;
    install_fonts(ctx);
    const auto once = ctx.font_definitions();
    install_fonts(ctx);
    const auto twice = ctx.font_definitions();
    // A second install that appended its names again would make these lists longer.
    EXPECT_EQ(once.families, twice.families);
    const auto& prop = twice.families.at(ui_toolkit::text::FontFamily::proportional());
    // List order is fallback order: the kit's own face comes first and the CJK face last, so
    // Chinese glyphs are used only for characters no earlier font has.
    EXPECT_EQ(prop.front(), regular_font);
    const auto& button = twice.families.at(button_family());
    EXPECT_EQ(button.front(), button_font);
    EXPECT_EQ(button[1], std::string(fallback_prefix) + "DejaVuSans");
    EXPECT_EQ(prop.back(), cjk_font);
    EXPECT_EQ(button.back(), cjk_medium_font);
    EXPECT_EQ(twice.families.at(emphasis_family()).back(), cjk_semibold_font);
    EXPECT_EQ(twice.families.at(ui_toolkit::text::FontFamily::monospace()).back(), cjk_font);
}

TEST(KitFonts, HeadingIsSemiboldButtonIsMediumAndChineseFallsBack) {
    Context ctx;
    install_fonts(ctx);
    const auto style = ctx.style_of(Theme::dark);
    EXPECT_EQ(style->font(TextStyle::heading).family, emphasis_family());
    EXPECT_EQ(style->font(TextStyle::button).family, button_family());
    const ui_toolkit::text::FontId body{16, ui_toolkit::text::FontFamily::proportional()};
    const auto regular = ctx.layout("Save", body);
    const auto medium = ctx.layout("Save", {16, button_family()});
    const auto semibold = ctx.layout("Save", {16, emphasis_family()});
    // Heavier instances of the same font are wider.
    EXPECT_LT(regular->size.x, medium->size.x);
    EXPECT_LT(medium->size.x, semibold->size.x);
    // Asks which face really supplied each glyph, since a family name alone does not show whether
    // a fallback stepped in.
    ctx.fonts([&](ui_toolkit::text::Fonts& f) {
        EXPECT_EQ(f.face_name(semibold->glyphs[0].face), emphasis_font);
        EXPECT_EQ(f.face_name(medium->glyphs[0].face), button_font);
        // A failed ASSERT leaves only this lambda, so the checks on the embedded font below still
        // run.
        ASSERT_TRUE(load_cjk_font().bytes) << "Noto Sans CJK SC (fonts-noto-cjk) is needed";
        EXPECT_EQ(f.face_name(*f.face_for(emphasis_family(), U'低')), cjk_semibold_font);
        EXPECT_EQ(f.face_name(*f.face_for(button_family(), U'音')), cjk_medium_font);
        EXPECT_EQ(f.face_name(*f.face_for(ui_toolkit::text::FontFamily::proportional(), U'音')), cjk_font);
    });
    // Embedded as TrueType: a face opens it in place, with nothing to expand.
    ASSERT_GE(embedded_inter().size(), 4u);
    // Reads four bytes, which the size check before it guarantees. The length is explicit because
    // the header contains zeros.
    EXPECT_EQ(std::memcmp(embedded_inter().data(), "\0\1\0\0", 4), 0);
    EXPECT_GT(embedded_inter().size(), 800000u);
}

// The CJK face has a single weight; Medium and Semibold lines must not show it at Regular.
TEST(KitFonts, CjkFallbackFollowsTheWeightOfItsLine) {
    Context ctx;
    install_fonts(ctx);
    // Adds up the coverage of one drawn character as a measure of its weight. It gives 0 when
    // there is no glyph or an empty one, and the zeros are written 0L because every return of the
    // inner lambda must have the same type.
    const auto ink_of = [&](const ui_toolkit::text::FontFamily& family) {
        return ctx.fonts([&](ui_toolkit::text::Fonts& f) {
            const auto g = f.layout("音", {24, family});
            EXPECT_EQ(g->glyphs.size(), 1u);
            if (g->glyphs.empty()) return 0L;
            const auto a = f.glyph(g->glyphs[0].face, g->glyphs[0].glyph, 24);
            if (!a || a->empty) return 0L;
            long sum = 0;
            const auto& px = f.atlas().coverage();
            // The glyph is a rectangle inside a shared atlas stored row by row, so a pixel's index
            // is its row times the atlas width plus its column.
            for (int y = 0; y < a->rect.h; ++y)
                for (int x = 0; x < a->rect.w; ++x)
                    sum += px[std::size_t(a->rect.y + y) * f.atlas().width() + std::size_t(a->rect.x + x)];
            return sum;
        });
    };
    const long regular = ink_of(ui_toolkit::text::FontFamily::proportional());
    const long medium = ink_of(button_family());
    const long semibold = ink_of(emphasis_family());
    // Without this, a font that was not found would show up as a confusing failure of the ratios
    // below.
    ASSERT_GT(regular, 0) << "Noto Sans CJK SC (fonts-noto-cjk) is needed";
    // Each step up needs over 6 % more ink: if Regular lays down 1000, Medium must exceed 1060,
    // and Semibold must in turn beat Medium by the same factor.
    EXPECT_GT(medium, regular * 1.06);
    EXPECT_GT(semibold, medium * 1.06);
}

// Latin text never reads the CJK file: the fallback face loads on the first character that
// needs it.
TEST(KitFonts, TheCjkFaceLoadsOnlyWhenACharacterNeedsIt) {
    Context ctx;
    install_fonts(ctx);
    ctx.fonts([&](ui_toolkit::text::Fonts& f) {
        // The Latin text has to come first, since the Chinese text below loads the face. Its
        // dashes and multiplication sign are outside ASCII and must still be found before the CJK
        // fallback.
        const auto latin = f.layout("Export MIDI — 0.5–1.5×", {13, ui_toolkit::text::FontFamily::proportional()});
        for (const auto& g : latin->glyphs) EXPECT_NE(f.face_name(g.face), cjk_font);
        EXPECT_TRUE(f.definitions().font_data.at(cjk_font).is_deferred());
        EXPECT_FALSE(f.face_loaded(cjk_font));
        const auto cjk = f.layout("低音", {13, ui_toolkit::text::FontFamily::proportional()});
        ASSERT_EQ(cjk->glyphs.size(), 2u);
        EXPECT_EQ(f.face_name(cjk->glyphs[0].face), cjk_font);
        EXPECT_TRUE(f.face_loaded(cjk_font));
        // Each weight of the CJK fallback loads separately, so Regular text does not bring in the
        // others.
        EXPECT_FALSE(f.face_loaded(cjk_semibold_font));  // no Semibold CJK text yet
    });
}

}  // namespace
}  // namespace zelo_kit::fonts
