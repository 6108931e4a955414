#include <gtest/gtest.h>

#include "ui-toolkit/render.hpp"
#include "harness.hpp"

namespace ui_toolkit {
namespace {

// The system's default families: DejaVu plus Noto CJK for fallback.
text::FontDefinitions with_cjk() {
    auto defs = text::FontDefinitions::system_default();
    auto cjk = text::find_system_font("Noto Sans CJK SC");
    if (cjk)
        if (auto bytes = text::read_whole_file(cjk->path)) {
            defs.font_data.emplace("cjk", text::FontData::from_owned(std::move(*bytes), cjk->index));
            defs.families[text::FontFamily::proportional()].push_back("cjk");
        }
    return defs;
}

TEST(Text, EachCharacterGoesToTheFirstFaceThatHasIt) {
    text::Fonts fonts(with_cjk());
    const text::FontId font{16, text::FontFamily::proportional()};
    ASSERT_TRUE(fonts.face_for(font.family, U'A'));
    ASSERT_TRUE(fonts.face_for(font.family, U'音')) << "Noto Sans CJK (fonts-noto-cjk) is needed";
    EXPECT_EQ(fonts.face_name(*fonts.face_for(font.family, U'A')), "DejaVuSans");
    EXPECT_EQ(fonts.face_name(*fonts.face_for(font.family, U'音')), "cjk");
    const auto g = fonts.layout("Bass 低音", font);
    ASSERT_EQ(g->glyphs.size(), 7u);
    EXPECT_EQ(g->glyphs.front().face, *fonts.face_for(font.family, U'B'));
    EXPECT_EQ(g->glyphs.back().face, *fonts.face_for(font.family, U'音'));
    EXPECT_GT(g->size.x, 40);
    EXPECT_NEAR(g->size.y, fonts.row_height(font), 1e-3);
    // Pen positions grow along the line.
    for (std::size_t i = 1; i < g->glyphs.size(); ++i) EXPECT_GT(g->glyphs[i].x, g->glyphs[i - 1].x);
}

TEST(Text, LayoutsAreCachedPerTextFontAndWidth) {
    text::Fonts fonts(text::FontDefinitions::system_default());
    const text::FontId font{13, text::FontFamily::proportional()};
    const auto a = fonts.layout("Label", font);
    const auto b = fonts.layout("Label", font);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(fonts.layout("Label", {14, font.family}).get(), a.get());
    EXPECT_NE(fonts.layout("Label", font, 20).get(), a.get());
    EXPECT_EQ(fonts.stats().galley_hits, 1u);
    EXPECT_EQ(fonts.stats().galley_misses, 3u);
}

TEST(Text, TooLongTextIsCutWithAnEllipsisWithinTheWidth) {
    text::Fonts fonts(text::FontDefinitions::system_default());
    const text::FontId font{13, text::FontFamily::proportional()};
    const auto full = fonts.layout("A label much wider than its box", font);
    const auto cut = fonts.layout("A label much wider than its box", font, 80);
    EXPECT_FALSE(full->elided);
    EXPECT_TRUE(cut->elided);
    EXPECT_LE(cut->size.x, 80.5f);
    EXPECT_LT(cut->glyphs.size(), full->glyphs.size());
    EXPECT_FALSE(fonts.layout("Fits", font, 80)->elided);
}

TEST(Text, GlyphsAreRasterisedOnceIntoTheAtlas) {
    text::Fonts fonts(text::FontDefinitions::system_default());
    const auto g = fonts.layout("Hi", {13, text::FontFamily::proportional()});
    const auto first = fonts.glyph(g->glyphs[0].face, g->glyphs[0].glyph, 13);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->empty);
    EXPECT_GT(first->rect.h, 5);
    const auto again = fonts.glyph(g->glyphs[0].face, g->glyphs[0].glyph, 13);
    EXPECT_EQ(again->rect.x, first->rect.x);
    EXPECT_EQ(fonts.stats().glyph_misses, 1u);
    EXPECT_EQ(fonts.stats().glyph_hits, 1u);
}

TEST(Atlas, GrowsAndThenRefusesWhenFull) {
    text::Atlas atlas(64, 16, 32);
    int placed = 0;
    while (atlas.allocate(15, 7)) ++placed;
    EXPECT_EQ(atlas.height(), 32);
    EXPECT_GT(placed, 6);
    atlas.clear();
    EXPECT_TRUE(atlas.allocate(15, 7));
}

TEST(Tessellator, ShapesBecomeClippedTrianglesWithoutAWindow) {
    Context ctx;
    const auto out = ctx.run(testing::at(0), [](Context& c) {
        const Painter p(c, {Order::middle, Id::from_name("l")}, {{0, 0}, {100, 100}});
        p.rect_filled({{10, 10}, {90, 40}}, Rounding::same(6), Color32::rgb(200, 10, 10));
        p.shadow({{10, 50}, {90, 80}}, Rounding::same(6), 8, Color32::from_unmultiplied(0, 0, 0, 60));
        p.galley({10, 85}, c.layout("Text", c.style()->font(TextStyle::body)), Color32::black());
        p.with_clip({{0, 0}, {0, 0}}).circle({50, 50}, 10, Color32::white());  // clipped away
    });
    Tessellator t;
    const auto& stats = t.tessellate(out, ctx);
    EXPECT_GT(stats.vertices, 50u);
    EXPECT_EQ(stats.indices % 3, 0u);
}

}  // namespace
}  // namespace ui_toolkit
