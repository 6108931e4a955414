/*
 * Checks shortening text to a width, turning shortcuts and numbers into strings, and picking a
 * heading font. The elision tests measure their strings with the same font they elide with, so the
 * expected widths come from the toolkit at run time instead of being fixed numbers. One test uses
 * a context without fonts, the fixture's test needs real glyphs and is skipped without them, and
 * the rest compare returned values with no context at all.
 */
#include <gtest/gtest.h>

#include "kit_harness.hpp"
#include "zelo-kit/primitives/numeric.hpp"
#include "zelo-kit/primitives/text.hpp"

namespace {

using namespace zelo_kit::primitives;
using namespace zelo_kit::testing;

const FontId body{13, ui_toolkit::text::FontFamily::proportional()};

TEST(TextPrimitives, LayoutBeforeFontsIsEmpty) {
    Context ctx(bare());  // no font registered at all
    const GalleyRef g = layout_single_line(ctx, "Play", body);
    // Fatal on purpose, as the next lines dereference the handle.
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->glyphs.empty());
    EXPECT_EQ(g->size.x, 0);
    EXPECT_EQ(g->size.y, 0);
    Painter p(ctx, {}, Rect::everything());
    EXPECT_EQ(text_width(p, "Play", body), 0);
    // Without fonts the text measures 0 wide, which fits into 10 px, so nothing is cut.
    const Elided e = elide_text(p, "Play", body, 10);
    EXPECT_FALSE(e.elided);
}

class WithFonts : public ::testing::Test {
protected:
    Context ctx;  // the toolkit's default families
    // Built from ctx, so it has to stay declared after it: members are initialised in declaration
    // order.
    Painter painter{ctx, {}, Rect::everything()};
    void SetUp() override {
        if (text_width(painter, "W", body) <= 0) GTEST_SKIP() << "no system font (fonts-dejavu-core)";
    }
};

TEST_F(WithFonts, ElisionKeepsTheLongestFittingPrefix) {
    const std::string text = "Transcribe the bass line";
    const float full = text_width(painter, text, body);
    const float dots = text_width(painter, "\u2026", body);

    const Elided fits = elide_text(painter, text, body, full);
    EXPECT_FALSE(fits.elided);
    EXPECT_EQ(fits.galley->text, text);
    EXPECT_FALSE(elide_text(painter, text, body, full - 0.4f).elided);  // within the 0.5 px tolerance

    // Even the ellipsis is too wide here by more than the tolerance, yet it is still returned
    // alone rather than as empty text.
    const Elided tiny = elide_text(painter, text, body, dots - 1);
    EXPECT_TRUE(tiny.elided);
    EXPECT_EQ(tiny.galley->text, "\u2026");

    // full - 1 lies just past the 0.5 px tolerance, and dots + 1 leaves a single pixel for the
    // prefix.
    for (float w : {full - 1, full / 2, dots + 1}) {
        const Elided e = elide_text(painter, text, body, w);
        EXPECT_TRUE(e.elided) << w;
        EXPECT_LE(e.galley->size.x, w + 0.5f) << w;
        ASSERT_TRUE(e.galley->text.ends_with("\u2026")) << w;
        // U+2026 takes three bytes in UTF-8, so dropping the last three leaves the kept prefix.
        const std::string prefix = e.galley->text.substr(0, e.galley->text.size() - 3);
        EXPECT_TRUE(text.starts_with(prefix)) << e.galley->text;
        // One more character would not fit.
        const std::string longer = text.substr(0, prefix.size() + 1) + "\u2026";
        // One more byte is one more character only because this text is plain ASCII.
        EXPECT_GT(text_width(painter, longer, body), w + 0.5f) << w;
    }
    // Whole characters, never bytes of one.
    const Elided cjk = elide_text(painter, "低音低音低音低音低音", body, 40);
    EXPECT_TRUE(cjk.elided);
    // Each of these characters is three bytes in UTF-8, so a cut inside one would leave a
    // remainder.
    EXPECT_EQ((cjk.galley->text.size() - 3) % 3, 0u);
}

TEST(TextPrimitives, ShortcutTexts) {
    using ui_toolkit::Key;
    struct Row {
        Shortcut s;
        const char* want;
    };
    // Modifiers appear in the fixed order Ctrl, Alt, Shift; the plus key prints as itself after
    // the separator, which gives "Ctrl++".
    const Row rows[] = {
        {{ctrl, Key::down}, "Ctrl+\u2193"},
        {{{}, Key::left}, "\u2190"},
        {{shift, Key::up}, "Shift+\u2191"},
        {{{}, Key::f2}, "F2"},
        {{ctrl, Key::s}, "Ctrl+S"},
        {{Modifiers{true, true, true, true}, Key::right}, "Ctrl+Alt+Shift+\u2192"},
        {{ctrl, Key::plus}, "Ctrl++"},
        {{{}, Key::space}, "Space"},
    };
    for (const Row& r : rows) EXPECT_EQ(format_shortcut_text(r.s), r.want);
}

TEST(TextPrimitives, HeadingFont) {
    Style s = Style::light();
    EXPECT_EQ(heading_font(s, 21).size, 21);
    // With the heading entry gone the family comes from the body entry, and with the map empty it
    // falls back to proportional.
    s.text_styles.erase(TextStyle::heading);
    s.text_styles[TextStyle::body] = {13, ui_toolkit::text::FontFamily::named("kit")};
    EXPECT_EQ(heading_font(s, 15).family, ui_toolkit::text::FontFamily::named("kit"));
    s.text_styles.clear();
    EXPECT_EQ(heading_font(s, 15).family, ui_toolkit::text::FontFamily::proportional());
}

TEST(NumberText, Formats) {
    struct Row {
        double value;
        unsigned precision;
        const char* unit;
        bool plus;
        const char* want;
    };
    const Row rows[] = {
        {0.0005, 3, "", true, "0.001"},    // 0.0005 itself gets no sign; the binary value rounds up
        {0.0006, 3, "", true, "+0.001"},
        {0.0006, 2, "", true, "+0.00"},    // above the threshold, rounds to zero, keeps the sign
        {0, 1, "", true, "0.0"},
        {-1.25, 2, "st", true, "-1.25 st"},
        {1.5, 0, "x", false, "2 x"},
        {2.5, 0, "", false, "2"},          // nearest to the exact binary value, ties to even
        {1.005, 2, "", false, "1.00"},     // 1.005 is stored just below
        {0.75, 2, "", true, "+0.75"},
        {120, 1, "BPM", false, "120.0 BPM"},
    };
    for (const Row& r : rows) EXPECT_EQ(format_number_text(r.value, r.precision, r.unit, r.plus), r.want) << r.value;
    // A custom formatter supplies the whole text: int(1.5 * 2) is 3, and neither the precision,
    // the "dB" unit nor the plus sign is added.
    EXPECT_EQ(format_number_text(1.5, 2, "dB", true, [](double v) { return "v=" + std::to_string(int(v * 2)); }), "v=3");
    // The precision is capped at 65535, so the result is "1", the point and 65535 digits.
    EXPECT_EQ(format_number_text(1, 70000, "", false).size(), 2u + 65535u);
}

}  // namespace
