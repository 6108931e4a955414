/*
 * Pins the kit's colours and control sizes to exact values. Palettes are made either from an
 * appearance word plus an optional system theme, or by applying an accent to a default palette,
 * and their fields are then compared with tables of hex values. The tests work on plain values
 * without a toolkit context, so they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "kit_harness.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/theme/palette.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace zelo_kit::theme;
using ui_toolkit::Color32;

// Each cast keeps only the low eight bits, so the shifts pick out one channel apiece: 0x0B7872
// becomes 11, 120, 114.
constexpr Color32 hex(std::uint32_t v) { return Color32::rgb(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)); }

TEST(Palette, BuiltInTokensLightAndDark) {
    struct Row {
        const char* token;
        // A pointer to member lets one loop read the same token from the light and the dark
        // palette.
        Color32 Palette::*field;
        std::uint32_t light, dark;
    };
    const Row rows[] = {
        {"background", &Palette::background, 0xF8F9FC, 0x0E0F14}, {"panel", &Palette::panel, 0xF0F2F7, 0x15171E},
        {"surface", &Palette::surface, 0xFFFFFF, 0x1D202A},       {"text", &Palette::text, 0x17191F, 0xF4F5FA},
        {"text_muted", &Palette::text_muted, 0x5C616E, 0x9CA2B2}, {"border", &Palette::border, 0xDFE3EC, 0x2D313F},
        {"accent", &Palette::accent, 0x4353FF, 0x4F5DF0},         {"accent_strong", &Palette::accent_strong, 0x3442D4, 0x94A3FF},
        {"on_accent", &Palette::on_accent, 0xFFFFFF, 0xFFFFFF},   {"accent_soft", &Palette::accent_soft, 0xE2E5F8, 0x1D213B},
        {"hover", &Palette::hover, 0xE8EBF3, 0x262A36},           {"danger", &Palette::danger, 0xB91C1C, 0xFA786C},
        {"success", &Palette::success, 0x0A7248, 0x34D399},       {"warning", &Palette::warning, 0xA44800, 0xFBBF24},
    };
    // Modes 1 and 2 fix light and dark by themselves, so no system theme is needed here.
    const Palette light = builtin_palette(AppearanceWord::make(true, false, 1, 0), std::nullopt);
    const Palette dark = builtin_palette(AppearanceWord::make(true, false, 2, 0), std::nullopt);
    for (const Row& r : rows) {
        EXPECT_EQ(light.*r.field, hex(r.light)) << r.token;
        EXPECT_EQ(dark.*r.field, hex(r.dark)) << r.token;
    }
    EXPECT_EQ(light, default_light_palette());
    EXPECT_EQ(dark, default_dark_palette());
    EXPECT_EQ(light.dark, 0);
    EXPECT_EQ(dark.dark, 1);
}

TEST(Palette, AccentsForBothColumns) {
    struct Row {
        std::uint8_t accent;
        std::uint32_t light, dark, strong_light, strong_dark;
    };
    // The light and dark columns hold different shades of the same accent, and the strong shade is
    // darker than the accent on light but lighter on dark.
    const Row rows[] = {
        {0, 0x4353FF, 0x4F5DF0, 0x3442D4, 0x94A3FF}, {1, 0x0B7872, 0x0F847C, 0x085C58, 0x5EEAD4},
        {2, 0xC6480E, 0xCC4E12, 0x9C3608, 0xFDBA74}, {3, 0x2C2F38, 0x4C505E, 0x282B34, 0xD6DAE4},
        {7, 0x4353FF, 0x4F5DF0, 0x3442D4, 0x94A3FF},  // any other byte is blue
        {255, 0x4353FF, 0x4F5DF0, 0x3442D4, 0x94A3FF},
    };
    for (const Row& r : rows) {
        const Palette l = apply_accent(default_light_palette(), r.accent);
        const Palette d = apply_accent(default_dark_palette(), r.accent);
        EXPECT_EQ(l.accent, hex(r.light)) << int(r.accent);
        EXPECT_EQ(d.accent, hex(r.dark)) << int(r.accent);
        EXPECT_EQ(l.accent_strong, hex(r.strong_light)) << int(r.accent);
        EXPECT_EQ(d.accent_strong, hex(r.strong_dark)) << int(r.accent);
        EXPECT_EQ(l.accent_soft, zelo_kit::primitives::mix_opaque(l.panel, l.accent, 0.08f));
        // Dark palettes mix in more accent, 14 % against 8 %. For blue the red channel is 0.86 x
        // 21 + 0.14 x 79 = 29.12, stored as 0x1D, which matches the built-in 0x1D213B.
        EXPECT_EQ(d.accent_soft, zelo_kit::primitives::mix_opaque(d.panel, d.accent, 0.14f));
        EXPECT_EQ(l.on_accent, Color32::white());
    }
    // Teal soft tokens, worked by hand: 0.92 x panel + 0.08 x accent per channel.
    EXPECT_EQ(apply_accent(default_light_palette(), 1).accent_soft, Color32::rgb(222, 232, 236));
}

TEST(Palette, AppearanceWordModesAndFlags) {
    using ui_toolkit::Theme;
    struct Row {
        std::uint8_t mode;
        std::optional<Theme> system;
        bool dark;
    };
    // Mode 0 follows the system and is light when none is reported. Mode 1 stays light on a dark
    // system, and an unknown mode such as 200 is dark even on a light one.
    const Row rows[] = {{0, std::nullopt, false}, {0, Theme::light, false}, {0, Theme::dark, true}, {1, Theme::dark, false},
                        {2, std::nullopt, true},  {200, Theme::light, true}};
    for (const Row& r : rows)
        EXPECT_EQ(builtin_palette(AppearanceWord::make(true, false, r.mode, 0), r.system).dark, r.dark ? 1 : 0) << int(r.mode);

    // The bytes are density, reduced motion, mode and accent, in that order: compact, motion
    // reduced, light, amber.
    const Palette p = builtin_palette(AppearanceWord{{0, 1, 1, 2}}, std::nullopt);
    EXPECT_EQ(p.comfortable, 0);
    EXPECT_EQ(p.reduced_motion, 1);
    EXPECT_EQ(p.accent, hex(0xC6480E));
    // Only bit 0 of the density and motion bytes counts.
    const Palette q = builtin_palette(AppearanceWord{{0xFE, 0xFE, 1, 0}}, std::nullopt);
    // 0xFE has every bit set except bit 0, so both flags read as 0 although the bytes are not
    // zero.
    EXPECT_EQ(q.comfortable, 0);
    EXPECT_EQ(q.reduced_motion, 0);
}

TEST(Palette, ControlSizesFollowDensity) {
    Palette compact = default_light_palette();
    compact.comfortable = 0;
    const Palette comfortable = default_light_palette();
    struct Row {
        ControlSize size;
        const Palette* palette;
        float text, height;
    };
    // The default size follows the density: 12 and 24 when compact, 13 and 28 when comfortable.
    // Small is paired with the comfortable palette and medium with the compact one, so a named
    // size that followed the density would show up. The value 9 names no size and still gets
    // usable metrics, here the same as the compact default.
    const Row rows[] = {{ControlSize::default_size, &compact, 12, 24}, {ControlSize::default_size, &comfortable, 13, 28},
                        {ControlSize::small, &comfortable, 12, 24},    {ControlSize::medium, &compact, 13, 28},
                        {ControlSize::large, &compact, 13.5f, 34},     {ControlSize(9), &compact, 12, 24}};
    // The sizes are compared exactly, which works because whole numbers and 13.5 have exact float
    // values.
    for (const Row& r : rows) {
        const ControlMetrics m = control_metrics(r.size, *r.palette);
        EXPECT_EQ(m.text_size, r.text) << int(r.size);
        EXPECT_EQ(m.height, r.height) << int(r.size);
    }
}

}  // namespace
