/*
 * Follows a palette into a toolkit context and back out. Installing turns it into a style, and a
 * lookup then answers from the innermost scope, the installed theme or, failing both, the current
 * style. Whether a rebuild took place is judged by the address of the style object, not by its
 * contents. The steps inside a test depend on their order, since each one works on the context or
 * style that the previous one left behind.
 */
#include <gtest/gtest.h>

#include "kit_harness.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace zelo_kit::theme;
using namespace zelo_kit::testing;

TEST(Theme, InstallingTheSamePaletteTwiceRebuildsNothing) {
    Context ctx(bare());
    const Palette dark = default_dark_palette();
    install_theme(dark, ctx);
    // Holding this handle keeps the first style alive, so a rebuilt one cannot reuse its address
    // and pass for the same object.
    const auto first = ctx.style();
    EXPECT_EQ(ctx.theme(), Theme::dark);
    EXPECT_EQ(first->window_fill, dark.background);
    install_theme(dark, ctx);
    EXPECT_EQ(ctx.style().get(), first.get());

    // An equal copy put in by someone else still counts as a change.
    ctx.set_style_of(Theme::dark, std::make_shared<Style>(*first));
    install_theme(dark, ctx);
    EXPECT_NE(ctx.style().get(), first.get());
    // Held for the same reason as first: the next comparison is by address.
    const auto second = ctx.style();

    // A different palette rebuilds as well.
    install_theme(apply_accent(dark, 1), ctx);
    EXPECT_NE(ctx.style().get(), second.get());
    EXPECT_EQ(ctx.style()->selection, apply_accent(dark, 1).accent);
    EXPECT_EQ(context_theme(ctx), apply_accent(dark, 1));
}

TEST(Theme, StyleCarriesThePaletteAndDensity) {
    Style s = Style::light();
    Palette compact = default_light_palette();
    // Only the density changes; 0 selects the compact spacing of 6 by 4 checked below.
    compact.comfortable = 0;
    apply_palette_to_visuals(compact, s);
    EXPECT_EQ(s.text_color, compact.text);
    EXPECT_EQ(s.weak_text_color, compact.text_muted);
    EXPECT_EQ(s.selection, compact.accent);
    EXPECT_EQ(s.item_spacing.x, 6);
    EXPECT_EQ(s.item_spacing.y, 4);
    EXPECT_FALSE(s.dark);
    // The density survives the trip through the style and can be read back from it.
    EXPECT_EQ(palette_from_style(s).comfortable, 0);
}

TEST(Theme, LookupOrderScopedThenInstalledThenStyle) {
    Context ctx(bare());
    // Filled inside the pass and compared after it, in the order of the lookups: outer scope,
    // inner scope, outer again, then no scope.
    std::vector<Palette> seen;
    in_pass(ctx, 0, {}, [&](Context& c) {
        show_root(c, [&](Ui& ui) {
            // Nothing installed, dark toolkit style: the dark default adjusted to the style.
            ui.set_style(std::make_shared<Style>(Style::dark_style()));
            const Palette derived = current_theme(ui);
            EXPECT_EQ(derived.dark, 1);
            // The success colour is the kit's dark default, while the background and accent below
            // are taken over from the toolkit style.
            EXPECT_EQ(derived.success, Color32::rgb(0x34, 0xD3, 0x99));
            EXPECT_EQ(derived.background, Style::dark_style().window_fill);
            EXPECT_EQ(derived.accent, Style::dark_style().selection);

            // Mode 1 is light and accent 2 is amber, so this differs from the dark style set above
            // and from both scoped palettes below.
            const Palette installed = apply_builtin_theme(AppearanceWord::make(true, false, 1, 2), ui);
            EXPECT_EQ(current_theme(ui), installed);

            const Palette outer = apply_accent(default_light_palette(), 1);
            const Palette inner = apply_accent(default_light_palette(), 3);
            // Leaving the inner scope must bring the outer palette back, and leaving the outer one
            // the installed theme; hence a lookup after each nested call as well as inside it.
            with_scoped_theme(ui, outer, ui.style_handle(), [&](Ui& a) {
                seen.push_back(current_theme(a));
                with_scoped_theme(a, inner, a.style_handle(), [&](Ui& b) { seen.push_back(current_theme(b)); });
                seen.push_back(current_theme(a));
            });
            seen.push_back(current_theme(ui));

            // A scope whose style later changes the selection fill follows it.
            const int got = with_scoped_theme(ui, outer, ui.style_handle(), [&](Ui& a) {
                // The edit goes into a copy that then replaces the scope's style, so the style the
                // scope started with stays as it was.
                auto edited = std::make_shared<Style>(a.style());
                edited->selection = Color32::rgb(200, 10, 10);
                a.set_style(edited);
                const Palette p = current_theme(a);
                EXPECT_EQ(p.accent, Color32::rgb(200, 10, 10));
                // The soft accent is mixed again from the new selection colour, 8 % of it over the
                // panel, whereas the text, which the edit left alone, stays the outer palette's.
                EXPECT_EQ(p.accent_soft, zelo_kit::primitives::mix_opaque(p.panel, p.accent, 0.08f));
                EXPECT_EQ(p.text, outer.text);
                return 7;
            });
            // The scope call passes on what its callback returns.
            EXPECT_EQ(got, 7);
        });
    });
    // Also proves that the callbacks ran exactly once; the indexing below needs all four entries.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], apply_accent(default_light_palette(), 1));
    EXPECT_EQ(seen[1], apply_accent(default_light_palette(), 3));
    EXPECT_EQ(seen[2], apply_accent(default_light_palette(), 1));
    EXPECT_EQ(seen[3].accent, apply_accent(default_light_palette(), 2).accent);  // the installed amber theme again
}

TEST(Theme, VisualsColorsOfTheInstalledTheme) {
    Context ctx(bare());
    const Palette p = default_dark_palette();
    install_theme(p, ctx);
    const VisualsColors v = visuals_colors(ctx);
    // The toolkit's panel fill gets the background token, 0x0E0F14 in this palette, not the panel
    // token 0x15171E.
    EXPECT_EQ(v.panel_fill, p.background);
    EXPECT_EQ(v.text, p.text);
    EXPECT_EQ(v.weak_text, p.text_muted);
    EXPECT_EQ(v.selection, p.accent);
    EXPECT_EQ(v.border, p.border);
}

// Once a kit palette is installed, the toolkit's other theme carries the kit's colours too:
// whoever flips the toolkit to it gets the kit's page, not the toolkit's own grey.
TEST(Theme, TheOtherToolkitThemeTakesTheKitPalette) {
    struct Case {
        Palette installed;
        ThemePreference flip_to;
        Palette expected;
    };
    // The third row shows that the accent choice crosses over too: amber is 0xC6480E in the light
    // palette and becomes 0xCC4E12 after the flip to dark.
    const Case cases[] = {
        {default_light_palette(), ThemePreference::dark, default_dark_palette()},
        {default_dark_palette(), ThemePreference::light, default_light_palette()},
        {apply_accent(default_light_palette(), 2), ThemePreference::dark, apply_accent(default_dark_palette(), 2)},
    };
    for (const Case& c : cases) {
        // A new context for each case, so that no earlier palette or preference carries over.
        Context ctx(bare());
        install_theme(c.installed, ctx);
        ctx.set_theme_preference(c.flip_to);
        EXPECT_EQ(ctx.style()->window_fill, c.expected.background);
        EXPECT_EQ(ctx.style()->text_color, c.expected.text);
        EXPECT_EQ(ctx.style()->selection, c.expected.accent);
        EXPECT_EQ(context_theme(ctx).background, c.expected.background);
    }
    // The dark text page of the kit is the palette's, not the toolkit's #1B1C1F.
    EXPECT_EQ(default_dark_palette().background, Color32::rgb(0x0E, 0x0F, 0x14));
}

TEST(Theme, AStyleFlippedToLightDerivesAFreshPalette) {
    const Palette dark = default_dark_palette();
    // Stands for the style as it was right after the palette was applied; the adjustment compares
    // it with the current style to find what changed since.
    Style recorded = Style::dark_style();
    apply_palette_to_visuals(dark, recorded);
    const Palette p = adjust_palette_to_style(dark, recorded, Style::light());
    EXPECT_EQ(p.dark, 0);
    EXPECT_EQ(p.background, Style::light().window_fill);
    // Unchanged style: the palette as recorded.
    EXPECT_EQ(adjust_palette_to_style(dark, recorded, recorded), dark);
}

}  // namespace
