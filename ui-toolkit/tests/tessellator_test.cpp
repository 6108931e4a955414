/*
 * Checks which geometry the tessellator skips once it knows the colour the window is cleared to.
 * Tables of small paint functions run through one helper, which paints a single frame in a fresh
 * context and tessellates the output. The returned stats are compared between runs with and
 * without a clear colour, so no window or pixels are needed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "harness.hpp"
#include "ui-toolkit/render.hpp"

namespace ui_toolkit {
namespace {

const Color32 ground = Color32::rgb(20, 15, 14);

// Vertices and left-out fills of one frame painted by `paint`, tessellated over `clear`.
TessellationStats tessellated(const std::function<void(const Painter&)>& paint, std::optional<Color32> clear) {
    Context ctx;
    // Layer, clip and time are fixed, so two runs of one paint function differ in the clear colour
    // alone.
    const auto out = ctx.run(testing::at(0), [&](Context& c) {
        paint(Painter(c, {Order::middle, Id::from_name("l")}, {{0, 0}, {400, 300}}));
    });
    Tessellator t;
    return t.tessellate(out, ctx, clear);
}

TEST(Tessellator, FillsOfTheClearColourOverNothingAreLeftOut) {
    struct Case {
        const char* name;
        std::function<void(const Painter&)> paint;
        // Expected count with the clear colour given; without one the count must be 0.
        std::size_t left_out;
    };
    const Color32 red = Color32::rgb(200, 10, 10);
    const Case cases[] = {
        {"background, then a panel of the same colour beside a red box",
         [&](const Painter& p) {
             // Both ground fills count: this one has nothing beneath it, and the second starts at
             // y 100 while the red box ends at y 50.
             p.rect_filled({{0, 0}, {400, 300}}, Rounding::same(0), ground);
             p.rect_filled({{10, 10}, {50, 50}}, Rounding::same(4), red);
             p.rect_filled({{0, 100}, {400, 300}}, Rounding::same(0), ground);
         },
         2},
        {"a fill of the clear colour over part of a red box is drawn",
         [&](const Painter& p) {
             p.rect_filled({{10, 10}, {50, 50}}, Rounding::same(0), red);
             // Overlaps the box from 30 to 50 on both axes; skipping it would leave red showing
             // there.
             p.rect_filled({{30, 30}, {400, 300}}, Rounding::same(0), ground);
         },
         0},
        {"touching the red box's anti-aliased edge counts as over it",
         [&](const Painter& p) {
             p.rect_filled({{10, 10}, {50, 50}}, Rounding::same(0), red);
             // Starts half a unit past the box's edge at 50, which is still within its soft rim.
             p.rect_filled({{50.5f, 10}, {90, 50}}, Rounding::same(0), ground);
         },
         0},
        {"a translucent fill of the same colour is drawn",
         [&](const Painter& p) {
             p.rect_filled({{0, 0}, {400, 300}}, Rounding::same(0), Color32::from_unmultiplied(20, 15, 14, 128));
         },
         0},
    };
    for (const Case& c : cases) {
        const TessellationStats with_clear = tessellated(c.paint, ground);
        const TessellationStats without = tessellated(c.paint, std::nullopt);
        EXPECT_EQ(with_clear.fills_left_out, c.left_out) << c.name;
        EXPECT_EQ(without.fills_left_out, 0u) << c.name;
        // The vertex counts show that a skipped fill really emits no geometry, and that nothing
        // else changes when none is skipped.
        if (c.left_out > 0) EXPECT_LT(with_clear.vertices, without.vertices) << c.name;
        else EXPECT_EQ(with_clear.vertices, without.vertices) << c.name;
    }
}

TEST(Tessellator, ShapesUnderALaterOpaqueRectangleAreLeftOut) {
    struct Case {
        const char* name;
        std::function<void(const Painter&)> paint;
        std::size_t covered;
    };
    const Color32 panel = Color32::rgb(40, 40, 40), red = Color32::rgb(200, 10, 10);
    const Case cases[] = {
        {"a box and its text under a later panel",
         [&](const Painter& p) {
             p.rect_filled({{100, 100}, {140, 140}}, Rounding::same(4), red);
             p.circle({120, 120}, 10, Color32::white());
             // The panel encloses both the box (100 to 140) and the circle (110 to 130), hence 2.
             p.rect_filled({{50, 50}, {300, 250}}, Rounding::same(0), panel);
         },
         2},
        {"a box reaching past the panel's edge stays",
         [&](const Painter& p) {
             // Starts at x 40, so a strip ten units wide shows left of the panel.
             p.rect_filled({{40, 100}, {140, 140}}, Rounding::same(0), red);
             p.rect_filled({{50, 50}, {300, 250}}, Rounding::same(0), panel);
         },
         0},
        {"a box in a rounded corner stays",
         [&](const Painter& p) {
             p.rect_filled({{52, 52}, {60, 60}}, Rounding::same(0), red);
             // Bounds alone would call the box covered. The corner's centre is (90, 90), and the
             // box's nearest point (60, 60) is about 42.4 away, beyond the radius of 40.
             p.rect_filled({{50, 50}, {300, 250}}, Rounding::same(40), panel);
         },
         0},
        {"a translucent panel hides nothing",
         [&](const Painter& p) {
             p.rect_filled({{100, 100}, {140, 140}}, Rounding::same(0), red);
             p.rect_filled({{50, 50}, {300, 250}}, Rounding::same(0), Color32::from_unmultiplied(40, 40, 40, 200));
         },
         0},
        {"a panel drawn first hides nothing drawn after it",
         [&](const Painter& p) {
             p.rect_filled({{50, 50}, {300, 250}}, Rounding::same(0), panel);
             p.rect_filled({{100, 100}, {140, 140}}, Rounding::same(0), red);
         },
         0},
        {"a panel clipped short hides only what its clip shows",
         [&](const Painter& p) {
             p.rect_filled({{100, 100}, {140, 140}}, Rounding::same(0), red);
             // The clip ends at x 120 while the box runs to 140, so its right half stays visible.
             p.with_clip({{0, 0}, {120, 300}}).rect_filled({{50, 50}, {300, 250}}, Rounding::same(0), panel);
         },
         0},
    };
    for (const Case& c : cases) {
        const TessellationStats with_clear = tessellated(c.paint, ground);
        EXPECT_EQ(with_clear.shapes_covered, c.covered) << c.name;
        // Covered shapes are dropped only when a clear colour is passed, even in the first case.
        EXPECT_EQ(tessellated(c.paint, std::nullopt).shapes_covered, 0u) << c.name;
    }
}

TEST(Tessellator, TheStrokeOfALeftOutFillIsStillDrawn) {
    const auto framed = [](const Painter& p) {
        p.add(RectShape{{{20, 20}, {200, 100}}, Rounding::same(0), ground, Stroke{2.0f, Color32::rgb(90, 90, 90)}});
    };
    const auto bare_stroke = [](const Painter& p) {
        // The yardstick: same rectangle and stroke with a default fill colour. Equal vertex counts
        // mean the ground fill left nothing behind.
        p.add(RectShape{{{20, 20}, {200, 100}}, Rounding::same(0), Color32{}, Stroke{2.0f, Color32::rgb(90, 90, 90)}});
    };
    const TessellationStats left = tessellated(framed, ground);
    EXPECT_EQ(left.fills_left_out, 1u);
    EXPECT_EQ(left.vertices, tessellated(bare_stroke, std::nullopt).vertices);
    // Rules out two empty results passing as equal.
    EXPECT_GT(left.vertices, 0u);
}

}  // namespace
}  // namespace ui_toolkit
