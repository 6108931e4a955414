/*
 * Exercises the text stack from choosing a face per character through layout, eliding, wrapping
 * and late font loading to glyphs in the atlas, and ends with one frame turned into triangles. A
 * layout names its glyphs by face and glyph id, which the tests hand back to the same Fonts object
 * to learn the face's name or its place in the atlas. Caches, counters and loaded faces live in
 * that object, so each test builds its own and the order of calls within a test matters. Many
 * expectations rest on fonts installed on the machine, chiefly DejaVu and Noto Sans CJK.
 */
#include <gtest/gtest.h>

#include "base-core/unicode_text.hpp"
#include "ui-toolkit/render.hpp"
#include "harness.hpp"

namespace ui_toolkit {
namespace {

// The system's default families: DejaVu plus Noto CJK for fallback.
text::FontDefinitions with_cjk() {
    auto defs = text::FontDefinitions::system_default();
    // When the font or its file can't be found, the definitions come back without "cjk", and the
    // tests that need it fail on their own checks.
    auto cjk = text::find_system_font("Noto Sans CJK SC");
    if (cjk)
        if (auto bytes = text::read_whole_file(cjk->path)) {
            defs.font_data.emplace("cjk", text::FontData::from_owned(std::move(*bytes), cjk->index));
            // The order of a family's list is its priority, so a face added last serves just the
            // characters the earlier ones lack.
            defs.families[text::FontFamily::proportional()].push_back("cjk");
        }
    return defs;
}

TEST(Text, EachCharacterGoesToTheFirstFaceThatHasIt) {
    text::Fonts fonts(with_cjk());
    const text::FontId font{16, text::FontFamily::proportional()};
    // Asserted rather than expected, because the results are dereferenced below.
    ASSERT_TRUE(fonts.face_for(font.family, U'A'));
    ASSERT_TRUE(fonts.face_for(font.family, U'音')) << "Noto Sans CJK (fonts-noto-cjk) is needed";
    EXPECT_EQ(fonts.face_name(*fonts.face_for(font.family, U'A')), "DejaVuSans");
    EXPECT_EQ(fonts.face_name(*fonts.face_for(font.family, U'音')), "cjk");
    const auto g = fonts.layout("Bass 低音", font);
    // Four letters, a space and two CJK characters: the space has a glyph of its own.
    ASSERT_EQ(g->glyphs.size(), 7u);
    EXPECT_EQ(g->glyphs.front().face, *fonts.face_for(font.family, U'B'));
    EXPECT_EQ(g->glyphs.back().face, *fonts.face_for(font.family, U'音'));
    EXPECT_GT(g->size.x, 40);
    // Mixing in a fallback face must not make the line taller than a plain row.
    EXPECT_NEAR(g->size.y, fonts.row_height(font), 1e-3);
    // Pen positions grow along the line.
    for (std::size_t i = 1; i < g->glyphs.size(); ++i) EXPECT_GT(g->glyphs[i].x, g->glyphs[i - 1].x);
}

TEST(Text, LayoutsAreCachedPerTextFontAndWidth) {
    text::Fonts fonts(text::FontDefinitions::system_default());
    const text::FontId font{13, text::FontFamily::proportional()};
    const auto a = fonts.layout("Label", font);
    const auto b = fonts.layout("Label", font);
    // The same pointer, not just equal contents, shows that the second call did no new layout.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(fonts.layout("Label", {14, font.family}).get(), a.get());
    EXPECT_NE(fonts.layout("Label", font, 20).get(), a.get());
    // The repeated call is the one hit; the first call, the other size and the other width are the
    // three misses.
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
    // Width of the ellipsis alone, below which a cut layout has nothing it can show.
    const float dots = fonts.layout("\u2026", font)->size.x;
    // At every width the cut text stays inside it, and no space is left before the "…".
    const std::string text = "Open the bass stem in a new window";
    const auto space = *fonts.face_for(font.family, U' ');
    // Small steps make the cut fall after many different characters, spaces among them.
    for (float w = 1; w < full->size.x + 10; w += 1.5f) {
        const auto g = fonts.layout(text, font, w);
        EXPECT_LE(g->size.x, w + 1e-3f) << w;
        if (w < dots) {
            EXPECT_TRUE(g->glyphs.empty()) << w;  // not even "…" fits: nothing rather than a spill
            continue;
        }
        // An uncut text has no ellipsis to check, and with fewer than two glyphs the index size()
        // - 2 below would wrap around.
        if (!g->elided || g->glyphs.size() < 2) continue;
        // The last glyph is the ellipsis, so this is the last character that was kept.
        const auto& before = g->glyphs[g->glyphs.size() - 2];
        const auto space_glyph = fonts.layout(" ", font)->glyphs.at(0);
        // Glyph ids have meaning only within a face, so both must match to recognise a space.
        EXPECT_FALSE(before.face == space && before.glyph == space_glyph.glyph) << "space before the ellipsis at " << w;
        EXPECT_LE(g->glyphs.back().x + dots, w + 1.0f) << w;
    }
}

TEST(Text, WrappingBreaksAtSpacesAndBetweenCjkCharactersWithinTheWidth) {
    text::Fonts fonts(with_cjk());
    const text::FontId font{13, text::FontFamily::proportional()};
    struct Case {
        const char* text;
        float width;
        // 0 stands for "more than one", where the exact number depends on the font's metrics.
        int lines;
        // May list fewer entries than there are rows; the rows beyond it are not compared.
        std::vector<std::string> starts;  // the first characters of each line
    };
    // A table entry below points into this string, so it must outlive the table.
    const std::string para = "Separating the bass takes a while on long songs. The rest of the window stays usable.";
    const Case cases[] = {
        {"Short", 300, 1, {"Short"}},
        {para.c_str(), 200, 0, {"Separating"}},
        {"First line\nSecond line", 400, 2, {"First", "Second"}},
        {"Supercalifragilisticexpialidocious", 60, 0, {"Supercal"}},  // a word wider than the line
        {"低音分离需要一点时间，请稍候。", 60, 0, {}},
        {"", 100, 1, {}},
    };
    for (const Case& c : cases) {
        const auto g = fonts.layout_wrapped(c.text, font, c.width);
        // Rows count in code points, not bytes, so the text is decoded before it is indexed with
        // their ranges.
        const auto cps = base_core::text::decode_utf8(c.text);
        SCOPED_TRACE(c.text);
        if (c.lines > 0) EXPECT_EQ(g->lines, c.lines);
        else EXPECT_GT(g->lines, 1);
        ASSERT_EQ(g->rows.size(), static_cast<std::size_t>(g->lines));
        EXPECT_NEAR(g->size.y, g->line_height * g->lines, 1e-3);
        std::size_t next_char = 0;
        for (std::size_t r = 0; r < g->rows.size(); ++r) {
            const auto& row = g->rows[r];
            EXPECT_LE(row.width, c.width + 1e-3f) << "row " << r;
            EXPECT_NEAR(row.top, g->line_height * float(r), 1e-3);
            // Not an equality: spaces at a break belong to neither row, so a gap is fine, but an
            // overlap would show characters twice.
            EXPECT_GE(row.char_begin, next_char);
            next_char = row.char_end;
            // An empty row has no first or last character, and for the empty text char_end - 1
            // would wrap around.
            if (row.char_end > row.char_begin) {
                EXPECT_NE(cps[row.char_begin], U' ') << "row " << r << " starts with a space";
                EXPECT_NE(cps[row.char_end - 1], U' ') << "row " << r << " ends with a space";
            }
            // Glyphs of a row start at its left edge and sit on its baseline.
            for (std::size_t k = row.glyph_begin; k < row.glyph_end; ++k) {
                EXPECT_GE(g->glyphs[k].x, -1.0f);
                EXPECT_NEAR(g->glyphs[k].y, row.top + g->ascent, 3.0f);
            }
            if (r < c.starts.size()) {
                std::string shown;
                // Encoded back to UTF-8 so that the row can be compared with the expected prefix.
                for (std::size_t k = row.char_begin; k < row.char_end; ++k) base_core::text::append_utf8(shown, cps[k]);
                EXPECT_TRUE(shown.starts_with(c.starts[r])) << shown;
            }
        }
        // Nothing but the spaces at breaks is left out.
        if (!cps.empty()) {
            EXPECT_EQ(g->rows.back().char_end, cps.size());
        }
    }
    // CJK full stops and commas never begin a line.
    const auto cjk = fonts.layout_wrapped("低音分离需要一点时间，请稍候。", font, 60);
    const auto cjk_cps = base_core::text::decode_utf8(cjk->text);
    for (const auto& row : cjk->rows)
        if (row.char_end > row.char_begin) {
            EXPECT_NE(cjk_cps[row.char_begin], U'，');
            EXPECT_NE(cjk_cps[row.char_begin], U'。');
        }
    // Wrapped and unwrapped layouts of one text are cached apart.
    EXPECT_NE(fonts.layout(para, font, 200).get(), fonts.layout_wrapped(para, font, 200).get());
    // The flag tells whether the text was broken into lines, not which method laid it out: "Short"
    // goes through layout_wrapped too and stays unflagged.
    EXPECT_TRUE(fonts.layout_wrapped(para, font, 200)->wrapped);
    EXPECT_FALSE(fonts.layout_wrapped("Short", font, 300)->wrapped);
}

// A family without a face once crashed the layout; it now draws with the proportional family,
// and with no faces at all it draws nothing and says so once.
TEST(Text, AFamilyWithoutFacesFallsBackOrDrawsNothing) {
    {
        text::Fonts fonts(text::FontDefinitions::system_default());
        const auto g = fonts.layout("Mono", {13, text::FontFamily::named("no-such-family")});
        EXPECT_EQ(g->glyphs.size(), 4u);
        EXPECT_EQ(fonts.face_name(g->glyphs[0].face), "DejaVuSans");
        // A family served by the fallback doesn't count as missing.
        EXPECT_TRUE(fonts.missing_families().empty());
    }
    text::Fonts bare(text::FontDefinitions{});
    // Monospace comes twice to show that a repeated miss is reported once.
    for (const auto& family : {text::FontFamily::proportional(), text::FontFamily::monospace(), text::FontFamily::monospace()}) {
        const auto g = bare.layout("Play 123", {13, family});
        EXPECT_TRUE(g->glyphs.empty());
        EXPECT_EQ(g->size.x, 0);
        EXPECT_TRUE(bare.layout_wrapped("Play 123", {13, family}, 20)->glyphs.empty());
        // Row height stays positive without a face, so code that stacks rows still gets a usable
        // step.
        EXPECT_GT(bare.row_height({13, family}), 0);
    }
    // Families are listed in the order they were first asked for, without duplicates.
    EXPECT_EQ(bare.missing_families(), (std::vector<text::FontFamily>{text::FontFamily::proportional(), text::FontFamily::monospace()}));
}

// A deferred font is read on the first character that no earlier face of the family has.
TEST(Text, ADeferredFaceLoadsOnTheFirstCharacterThatNeedsIt) {
    auto defs = text::FontDefinitions::system_default();
    // The loader captures this by reference, so it is declared before the Fonts object that may
    // call the loader.
    int loads = 0;
    defs.font_data.emplace("late", text::FontData::deferred([&](text::FontData& out) {
        // Counted before anything can fail, so a failed attempt would show up as well.
        ++loads;
        auto cjk = text::find_system_font("Noto Sans CJK SC");
        if (!cjk) return false;
        auto bytes = text::read_whole_file(cjk->path);
        if (!bytes) return false;
        // The loader replaces the placeholder's contents through its argument; the return value
        // says whether that worked.
        out = text::FontData::from_owned(std::move(*bytes), cjk->index);
        return true;
    }));
    defs.families[text::FontFamily::proportional()].push_back("late");
    text::Fonts fonts(std::move(defs));
    const text::FontId font{13, text::FontFamily::proportional()};
    // The accented letters are in an earlier face too, so the search stops before "late".
    fonts.layout("Latin only, éè and digits 0123", font);
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(fonts.face_loaded("late"));
    const auto g = fonts.layout("Bass 低音", font);
    EXPECT_EQ(loads, 1);
    ASSERT_TRUE(fonts.face_loaded("late")) << "Noto Sans CJK (fonts-noto-cjk) is needed";
    EXPECT_EQ(fonts.face_name(g->glyphs.back().face), "late");
    // A new character, so the layout can't come from the cache, yet the face already loaded serves
    // it.
    fonts.layout("声", font);
    EXPECT_EQ(loads, 1);
}

// The toolkit's default faces are read from disk only when something draws with them: a
// window whose own font comes first never reads them for Latin text.
TEST(Text, TheDefaultFacesAreReadWhenAFamilyFirstDrawsWithThem) {
    auto serif = text::find_system_font("DejaVu Serif:style=Book");
    ASSERT_TRUE(serif) << "DejaVu Serif (fonts-dejavu-core) is needed";
    auto bytes = text::read_whole_file(serif->path);
    ASSERT_TRUE(bytes);
    auto defs = text::FontDefinitions::system_default();
    defs.font_data.emplace("own", text::FontData::from_owned(std::move(*bytes), serif->index));
    auto& proportional = defs.families[text::FontFamily::proportional()];
    // Put at the front so that it is asked before the default faces.
    proportional.insert(proportional.begin(), "own");
    text::Fonts fonts(std::move(defs));
    const text::FontId font{13, text::FontFamily::proportional()};
    fonts.layout("Latin only, digits 0123", font);
    // Measuring a row must not pull in the default faces either.
    fonts.row_height(font);
    EXPECT_FALSE(fonts.face_loaded("DejaVuSans"));
    EXPECT_FALSE(fonts.face_loaded("DejaVuSansMono"));
    const auto mono = fonts.layout("Mono", {13, text::FontFamily::monospace()});
    ASSERT_EQ(mono->glyphs.size(), 4u);
    EXPECT_EQ(fonts.face_name(mono->glyphs[0].face), "DejaVuSansMono");
    // Loading goes face by face: drawing monospace leaves the proportional default unread.
    EXPECT_FALSE(fonts.face_loaded("DejaVuSans"));
    EXPECT_TRUE(fonts.missing_families().empty());
}

// A family whose only face turns out to be missing when first drawn falls back to the
// proportional family, as a family found empty at the start does.
TEST(Text, AFamilyWhoseDeferredFaceIsMissingFallsBack) {
    auto defs = text::FontDefinitions::system_default();
    // Registered like a usable font; the failure shows only when a character is first looked up in
    // it.
    defs.font_data.emplace("gone", text::FontData::deferred([](text::FontData&) { return false; }));
    defs.families[text::FontFamily::named("gone-family")] = {"gone"};
    text::Fonts fonts(std::move(defs));
    const auto g = fonts.layout("Mono", {13, text::FontFamily::named("gone-family")});
    ASSERT_EQ(g->glyphs.size(), 4u);
    EXPECT_EQ(fonts.face_name(g->glyphs[0].face), "DejaVuSans");
    EXPECT_TRUE(fonts.missing_families().empty());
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
    // Laying out two letters rasterised nothing: the one miss and one hit come from the two
    // glyph() calls.
    EXPECT_EQ(fonts.stats().glyph_misses, 1u);
    EXPECT_EQ(fonts.stats().glyph_hits, 1u);
}

TEST(Atlas, GrowsAndThenRefusesWhenFull) {
    text::Atlas atlas(64, 16, 32);
    int placed = 0;
    while (atlas.allocate(15, 7)) ++placed;
    // The loop ends at the first refusal. By then the height equals the last constructor argument,
    // so the atlas used its full allowance before refusing.
    EXPECT_EQ(atlas.height(), 32);
    EXPECT_GT(placed, 6);
    atlas.clear();
    // The same request was refused just before, so its success shows that clear() gave the space
    // back.
    EXPECT_TRUE(atlas.allocate(15, 7));
}

TEST(Tessellator, ShapesBecomeClippedTrianglesWithoutAWindow) {
    Context ctx;
    const auto out = ctx.run(testing::at(0), [](Context& c) {
        const Painter p(c, {Order::middle, Id::from_name("l")}, {{0, 0}, {100, 100}});
        p.rect_filled({{10, 10}, {90, 40}}, Rounding::same(6), Color32::rgb(200, 10, 10));
        p.shadow({{10, 50}, {90, 80}}, Rounding::same(6), 8, Color32::from_unmultiplied(0, 0, 0, 60));
        // Laid out by the same context that is handed to the tessellator, which needs the fonts
        // behind these glyph ids.
        p.galley({10, 85}, c.layout("Text", c.style()->font(TextStyle::body)), Color32::black());
        p.with_clip({{0, 0}, {0, 0}}).circle({50, 50}, 10, Color32::white());  // clipped away
    });
    Tessellator t;
    const auto& stats = t.tessellate(out, ctx);
    EXPECT_GT(stats.vertices, 50u);
    // Three indices make a triangle, so a remainder would mean a broken one.
    EXPECT_EQ(stats.indices % 3, 0u);
}

}  // namespace
}  // namespace ui_toolkit
