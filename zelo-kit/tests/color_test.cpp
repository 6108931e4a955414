#include <gtest/gtest.h>

#include "zelo-kit/primitives/color.hpp"

namespace {

using namespace zelo_kit::primitives;
using ui_toolkit::Color32;

TEST(Color, MixColor) {
    const Color32 a = Color32::rgb(0x43, 0x53, 0xFF), b = Color32::rgb(0xFF, 0xFF, 0xFF);
    struct Row {
        Color32 a, b;
        float t;
        Color32 want;
    };
    const Row rows[] = {
        {a, b, -1, a},
        {a, b, 2, b},
        {a, b, 0.5f, Color32::rgb(161, 169, 255)},  // 0x43 + (255 - 0x43) / 2 = 161, half away from zero
        {Color32::rgb(0, 0, 0), Color32::rgb(255, 255, 255), 0.5f, Color32::rgb(128, 128, 128)},
        {Color32::transparent(), Color32::transparent(), 0.3f, Color32::transparent()},
        // Premultiplied in, premultiplied out: a half-transparent red faded halfway to nothing
        // is (50, 0, 0, 64), not premultiplied again to (13, 0, 0, 64).
        {Color32::premultiplied(100, 0, 0, 128), Color32::transparent(), 0.5f, Color32::premultiplied(50, 0, 0, 64)},
        // Opaque red towards half-transparent blue (0, 0, 128, 128): every channel mixed as stored.
        {Color32::rgb(255, 0, 0), Color32::premultiplied(0, 0, 128, 128), 0.5f, Color32::premultiplied(128, 0, 64, 192)},
        {Color32::premultiplied(10, 10, 10, 10), Color32::transparent(), 0.96f, Color32::transparent()},
    };
    for (const Row& r : rows) {
        const Color32 got = mix_color(r.a, r.b, r.t);
        EXPECT_EQ(got, r.want) << r.t << " -> " << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a);
    }
}

TEST(Color, ShadeColor) {
    const Color32 c = Color32::rgb(0x43, 0x53, 0xFF);
    // 8 % closer to white and to black.
    EXPECT_EQ(shade_color(c, 0, 0.08f), Color32::rgb(82, 97, 255));
    EXPECT_EQ(shade_color(c, 1, 0.08f), Color32::rgb(62, 76, 235));
    // Alpha stays; a translucent colour shades towards white at its own alpha.
    EXPECT_EQ(shade_color(Color32::premultiplied(0, 0, 0, 128), 0, 0.5f), Color32::premultiplied(64, 64, 64, 128));
    EXPECT_EQ(shade_color(Color32::transparent(), 0, 0.5f), Color32::transparent());
    // t is not clamped: past 1 it saturates.
    EXPECT_EQ(shade_color(c, 0, 3), Color32::white());
}

TEST(Color, MixOpaque) {
    EXPECT_EQ(mix_opaque(Color32::rgb(0xF0, 0xF2, 0xF7), Color32::rgb(0x43, 0x53, 0xFF), 0.08f), Color32::rgb(0xE2, 0xE5, 0xF8));
    EXPECT_EQ(mix_opaque(Color32::premultiplied(0, 0, 0, 0), Color32::rgb(200, 100, 0), 0.5f), Color32::rgb(100, 50, 0));
    // t is not clamped; channels are.
    EXPECT_EQ(mix_opaque(Color32::rgb(0, 100, 200), Color32::rgb(255, 100, 0), 2), Color32::rgb(255, 100, 0));
}

}  // namespace
