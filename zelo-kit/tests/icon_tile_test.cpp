/*
 * Draws single tiles through icon_tile and checks the shapes that come out of the pass. The tile
 * helper runs one pass in a new context and copies the shapes of the output layers into one list,
 * so the tests find the parts by draw order: plate, outline, highlight line, then the icon or the
 * busy arc. Expected colours are mixed from the same palette the tile was given, so a changed
 * mixing share fails a test while a changed palette entry does not.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit_harness.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/icon_tile.hpp"
#include "zelo-kit/primitives/color.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;
using zelo_kit::theme::Palette;
using zelo_kit::theme::Tone;

struct Tile {
    Rect rect;
    std::vector<Shape> shapes;
};

Tile tile(const IconTileContent& content, float size, Tone tone, bool busy, float phase, const Palette& p) {
    Context ctx(bare());
    Tile t;
    const FrameOutput out = in_pass(ctx, 0, {}, [&](Context& c) {
        // The area starts at {10, 10}, so positions are compared relative to the tile's rectangle
        // or its centre.
        Ui ui(c, {}, Id::from_name("tiles"), {{10, 10}, {400, 400}}, Rect::everything());
        t.rect = icon_tile(ui, p, content, size, tone, busy, phase);
    });
    for (const auto& layer : out.layers)
        for (const auto& s : layer.shapes) t.shapes.push_back(s.shape);
    return t;
}

TEST(IconTile, CornerRadius) {
    // The rows fit 0.24 of the size, rounded down and held to 8..16: 66 gives 15.84, so 15, and 67
    // gives 16.08, so 16. Zero and negative sizes end at 8.
    const std::pair<float, int> rows[] = {{20, 8}, {33, 8}, {34, 8}, {42, 10}, {66, 15}, {67, 16}, {400, 16}, {0, 8}, {-5, 8}};
    for (auto [size, want] : rows) EXPECT_EQ(icon_tile_radius(size), want) << size;
}

TEST(IconTile, PlateHighlightArcAndIcon) {
    const Palette light = zelo_kit::theme::default_light_palette();
    const Tile t = tile(zelo_kit::icon::Icon::Check, 42, Tone::accent, false, 0, light);
    EXPECT_EQ(t.rect.width(), 42);
    // An assertion that stops the test, because the lines below index up to shapes[3].
    ASSERT_GE(t.shapes.size(), 4u);
    const auto& plate = std::get<RectShape>(t.shapes[0]);
    EXPECT_EQ(plate.fill, zelo_kit::primitives::mix_color(light.panel, light.accent, 0.1f));
    EXPECT_EQ(plate.rounding.nw, 10);
    EXPECT_EQ(std::get<RectShape>(t.shapes[1]).stroke.color, zelo_kit::primitives::mix_color(light.border, light.accent, 0.28f));
    const auto& hl = std::get<LineShape>(t.shapes[2]);
    // The highlight starts at the unrounded 0.24 * 42 = 10.08, while the plate's rounding is the
    // whole number 10.
    EXPECT_NEAR(hl.a.x - t.rect.min.x, 10.08f, 1e-4);
    EXPECT_EQ(hl.stroke.color, Color32::premultiplied(180, 180, 180, 180));
    // The check fills 0.46 of the tile, centred, in accent_strong: 19.32 px.
    const auto& check = std::get<PathShape>(t.shapes[3]);
    EXPECT_EQ(check.stroke.color, light.accent_strong);
    EXPECT_NEAR(check.stroke.width, 19.32f / 20 * 1.42f, 1e-4);

    // Size 20: the highlight from x + 6 to x + 14.
    const Tile small = tile(zelo_kit::icon::Icon::Check, 20, Tone::neutral, false, 0, light);
    const auto& line = std::get<LineShape>(small.shapes[2]);
    EXPECT_NEAR(line.a.x - small.rect.min.x, 6, 1e-4);
    EXPECT_NEAR(line.b.x - small.rect.min.x, 14, 1e-4);
    EXPECT_EQ(std::get<RectShape>(small.shapes[0]).fill, light.panel);

    // No icon: the plate alone.
    EXPECT_EQ(tile(zelo_kit::icon::Icon(230), 42, Tone::danger, false, 0, light).shapes.size(), 3u);
}

TEST(IconTile, BusyArc) {
    const Palette dark = zelo_kit::theme::default_dark_palette();
    // A phase without busy adds no shape.
    const Tile off = tile(zelo_kit::icon::Icon(230), 66, Tone::success, false, 0.7f, dark);
    EXPECT_EQ(off.shapes.size(), 3u);
    const Tile on = tile(zelo_kit::icon::Icon(230), 66, Tone::success, true, 0.25f, dark);
    ASSERT_EQ(on.shapes.size(), 4u);
    const auto& arc = std::get<PathShape>(on.shapes[3]);
    // 17 points make 16 segments of an open arc.
    ASSERT_EQ(arc.points.size(), 17u);
    EXPECT_FALSE(arc.closed);
    EXPECT_EQ(arc.stroke.width, 1.6f);
    EXPECT_EQ(arc.stroke.color, dark.success);
    const Vec2 c = on.rect.center();
    EXPECT_NEAR(arc.points[0].x - c.x, 0.44f * 66, 1e-3);  // phase 0.25 starts at the right
    EXPECT_NEAR(arc.points[0].y - c.y, 0, 1e-3);
    EXPECT_GT(arc.points[16].y, c.y);                      // and runs clockwise (down on screen)
    EXPECT_EQ(std::get<LineShape>(on.shapes[2]).stroke.color, Color32::premultiplied(22, 22, 22, 22));
    EXPECT_EQ(std::get<RectShape>(on.shapes[0]).fill, zelo_kit::primitives::mix_color(dark.panel, dark.success, 0.15f));
}

TEST(IconTile, CustomPaintGetsTheInnerRectangle) {
    Rect inner{};
    int calls = 0;
    // The callback writes to locals by reference, which works because it runs inside the pass,
    // before tile returns.
    const Tile t = tile(TilePaint([&](const Painter&, Rect r) { inner = r, ++calls; }), 66, Tone::accent, false, 0,
                        zelo_kit::theme::default_light_palette());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(inner, t.rect.expand(-6));
}

}  // namespace
