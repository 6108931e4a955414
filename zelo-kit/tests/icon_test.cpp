#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kit_harness.hpp"
#include "zelo-kit/icon/canvas.hpp"
#include "zelo-kit/icon/icon.hpp"

namespace {

using namespace zelo_kit::icon;
using namespace zelo_kit::testing;

// The shapes painted by fn in one pass, on a display of `ppp` device pixels per point.
std::vector<Shape> painted(const std::function<void(const Painter&)>& fn, float ppp = 1) {
    Context ctx(bare());
    RawInput raw;
    raw.pixels_per_point = ppp;
    const FrameOutput out = ctx.run(std::move(raw), [&](Context& c) { fn(Painter(c, {}, Rect::everything())); });
    std::vector<Shape> shapes;
    for (const auto& layer : out.layers)
        for (const auto& s : layer.shapes) shapes.push_back(s.shape);
    return shapes;
}

std::vector<Shape> icon_shapes(Icon icon, Rect rect, Color32 color = Color32::rgb(20, 20, 20), float ppp = 1) {
    return painted([&](const Painter& p) { paint_icon(icon, p, rect, color); }, ppp);
}

// Bounds of everything a shape covers, strokes included.
Rect bounds(const Shape& s) {
    Rect b = Rect::nothing();
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, PathShape>) {
                for (Vec2 p : v.points) b = b.union_with({p, p});
                b = b.expand(v.stroke.width / 2);
            } else if constexpr (std::is_same_v<T, CircleShape>) {
                b = Rect{v.center, v.center}.expand(v.radius + v.stroke.width / 2);
            } else if constexpr (std::is_same_v<T, RectShape>) {
                b = v.rect.expand(v.stroke.width / 2);
            }
        },
        s);
    return b;
}

TEST(Icons, EveryIconDrawsInsideItsGrid) {
    // At 60 px (too large to be hinted) one grid unit is three pixels: geometry keeps to
    // 2.2..17.9 with the stroke fitting in the margin.
    for (int i = 0; i < icon_count; ++i) {
        const auto shapes = icon_shapes(Icon(i), {{0, 0}, {60, 60}});
        ASSERT_FALSE(shapes.empty()) << icon_name(Icon(i));
        Rect all = Rect::nothing();
        for (const Shape& s : shapes) all = all.union_with(bounds(s));
        EXPECT_GE(all.min.x, 1.45f * 3) << i << " " << icon_name(Icon(i));
        EXPECT_GE(all.min.y, 1.45f * 3) << i << " " << icon_name(Icon(i));
        EXPECT_LE(all.max.x, 18.65f * 3) << i << " " << icon_name(Icon(i));
        EXPECT_LE(all.max.y, 18.65f * 3) << i << " " << icon_name(Icon(i));
        EXPECT_GT(std::max(all.width(), all.height()), 10 * 3) << icon_name(Icon(i));
        // Hinted, an icon moves by less than a pixel and stays inside its square.
        for (float side : {16.0f, 20.0f, 24.0f}) {
            Rect hinted = Rect::nothing();
            for (const Shape& s : icon_shapes(Icon(i), {{0, 0}, {side, side}})) hinted = hinted.union_with(bounds(s));
            EXPECT_GE(hinted.min.x, 0.4f) << side << " " << icon_name(Icon(i));
            EXPECT_GE(hinted.min.y, 0.4f) << side << " " << icon_name(Icon(i));
            EXPECT_LE(hinted.max.x, side - 0.4f) << side << " " << icon_name(Icon(i));
            EXPECT_LE(hinted.max.y, side - 0.4f) << side << " " << icon_name(Icon(i));
        }
    }
}

TEST(Icons, OnlyRealIdsAndRealRectanglesDraw) {
    for (int i : {230, 231, 255}) EXPECT_TRUE(icon_shapes(Icon(i), {{0, 0}, {20, 20}}).empty()) << i;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (Rect r : {Rect{{0, 0}, {0, 20}}, Rect{{0, 0}, {20, 0}}, Rect{{0, 0}, {nan, nan}}, Rect{{0, 0}, {inf, inf}},
                   Rect{{10, 10}, {0, 0}}})
        EXPECT_TRUE(icon_shapes(Icon::Check, r).empty());
    EXPECT_STREQ(icon_name(Icon::BadgeCheck), "BadgeCheck");
    EXPECT_EQ(int(Icon::Lightbulb), 229);
}

TEST(Icons, CheckAt16PxAndStrokeScaling) {
    const auto shapes = icon_shapes(Icon::Check, {{100, 50}, {116, 66}});
    ASSERT_EQ(shapes.size(), 3u);  // the path and its two round end discs
    const auto& path = std::get<PathShape>(shapes[0]);
    EXPECT_NEAR(path.stroke.width, 1.136f, 1e-4);
    ASSERT_EQ(path.points.size(), 8u);  // the middle corner became six points
    EXPECT_NEAR(path.points.front().x - 100, 3.2f, 1e-4);
    EXPECT_NEAR(path.points.front().y - 50, 8.16f, 1e-4);
    EXPECT_NEAR(path.points.back().x - 100, 12.8f, 1e-4);
    EXPECT_NEAR(path.points.back().y - 50, 4.8f, 1e-4);
    for (int k = 1; k <= 6; ++k) EXPECT_LT(std::hypot(path.points[k].x - 106.4f, path.points[k].y - 61.36f), 0.5f);
    EXPECT_NEAR(std::get<CircleShape>(shapes[1]).radius, 0.568f, 1e-4);

    // A wide rectangle uses its centred square; twice the side doubles the stroke.
    const auto wide = icon_shapes(Icon::Check, {{0, 0}, {40, 20}});
    EXPECT_NEAR(std::get<PathShape>(wide[0]).points.front().x, 10 + 4, 1e-4);
    const auto big = icon_shapes(Icon::Check, {{0, 0}, {40, 40}});
    EXPECT_NEAR(std::get<PathShape>(big[0]).stroke.width, 2.84f, 1e-4);
}

TEST(Icons, TranslucentStrokesHaveFlatEndsButCapsulesStayRound) {
    const auto opaque = icon_shapes(Icon::ChevronDown, {{0, 0}, {20, 20}});
    const auto faded = icon_shapes(Icon::ChevronDown, {{0, 0}, {20, 20}}, Color32::premultiplied(10, 10, 10, 128));
    EXPECT_EQ(opaque.size(), 3u);
    EXPECT_EQ(faded.size(), 1u);
    // Minus is one capsule: a filled closed outline with round ends either way.
    const auto minus = icon_shapes(Icon::Minus, {{0, 0}, {20, 20}}, Color32::premultiplied(10, 10, 10, 128));
    ASSERT_EQ(minus.size(), 1u);
    const auto& cap = std::get<PathShape>(minus[0]);
    EXPECT_TRUE(cap.closed);
    EXPECT_EQ(cap.points.size(), 14u);
    EXPECT_FALSE(cap.stroke.visible());
}

bool whole(float v) { return std::abs(v - std::round(v)) < 1e-3f; }
bool half(float v) { return whole(v - 0.5f); }

// At the hinted sizes straight strokes cover whole device pixel rows: a stroke rounding to an
// odd number of pixels is centred on a pixel centre, an even one on a pixel edge; filled
// blocks end on pixel edges, keep their centre and round their size to whole pixels. Curves
// and diagonals stay with the strokes around them, and large icons are drawn exactly.
TEST(Icons, StraightStrokesOfSmallIconsLandOnThePixelGrid) {
    struct Case {
        float side, ppp;
        bool odd;          // the 1.42-unit stroke rounds to an odd number of device pixels
        float stop_pixels; // the Stop block's side in device pixels
    };
    for (const Case c : {Case{16, 1, true, 8}, Case{20, 1, true, 10}, Case{24, 1, false, 12}, Case{16, 2, false, 16},
                         Case{16, 1.5f, false, 12}}) {
        SCOPED_TRACE(testing::Message() << c.side << " pt at " << c.ppp);
        // Minus is one horizontal capsule at the grid's middle row; 0.3 pt off the pixel grid.
        const Rect box = Rect::from_min_size({100.3f, 50.3f}, {c.side, c.side});
        const auto minus = icon_shapes(Icon::Minus, box, Color32::rgb(20, 20, 20), c.ppp);
        ASSERT_EQ(minus.size(), 1u);
        const Rect line = bounds(minus[0]);
        const float centre = line.center().y * c.ppp;
        EXPECT_TRUE(c.odd ? half(centre) : whole(centre)) << centre;
        EXPECT_LT(std::abs(line.center().y - box.center().y), 0.5f / c.ppp + 1e-3f);
        // The Stop block: whole pixels on every edge, about the icon's centre.
        const auto stop = icon_shapes(Icon::Stop, box, Color32::rgb(20, 20, 20), c.ppp);
        ASSERT_EQ(stop.size(), 1u);
        const Rect block = std::get<RectShape>(stop[0]).rect;
        for (float v : {block.min.x, block.min.y, block.max.x, block.max.y}) EXPECT_TRUE(whole(v * c.ppp)) << v;
        EXPECT_NEAR(block.width() * c.ppp, c.stop_pixels, 1e-3);
        EXPECT_LT(std::abs(block.center().x - box.center().x), 0.5f / c.ppp + 1e-3f);
        // PlusCircle: the ring stays centred on the snapped cross.
        const auto plus = icon_shapes(Icon::PlusCircle, box, Color32::rgb(20, 20, 20), c.ppp);
        const auto& ring = std::get<CircleShape>(plus[0]);
        const Rect bar = bounds(plus[1]);  // the horizontal bar of the cross
        EXPECT_NEAR(ring.center.y, bar.center().y, 1e-3);
    }
    // Above 48 device pixels nothing moves: Minus exactly on the middle row.
    const auto big = icon_shapes(Icon::Minus, Rect::from_min_size({0.3f, 0.3f}, {60, 60}));
    EXPECT_NEAR(bounds(big[0]).center().y, 30.3f, 1e-3);
}

TEST(IconCanvas, CornerRounding) {
    const GridPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(round_path_corners(square, 0.02f, true).size(), 4u);                     // too small a radius
    EXPECT_EQ(round_path_corners(std::span(square, 2), 1, true).size(), 2u);            // too few points
    EXPECT_EQ(round_path_corners(square, 1, true).size(), 24u);                         // every corner of a polygon
    const auto open = round_path_corners(square, 1, false);
    ASSERT_EQ(open.size(), 14u);                                                        // ends kept
    EXPECT_EQ(open.front().x, 0);
    EXPECT_EQ(open.back().y, 10);
    // Nearly straight on and doubling back keep their vertex.
    const GridPoint straight[] = {{0, 0}, {5, 0.1f}, {10, 0}};
    EXPECT_EQ(round_path_corners(straight, 1, false).size(), 3u);
    const GridPoint back[] = {{0, 0}, {5, 0}, {0, 0.01f}};
    EXPECT_EQ(round_path_corners(back, 1, false).size(), 3u);
    // A huge radius takes at most 45 % of each edge.
    const GridPoint corner[] = {{0, 0}, {4, 0}, {4, 10}};
    const auto r = round_path_corners(corner, 100, false);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_NEAR(r[1].x, 4 - 0.45f * 4, 1e-4);
    EXPECT_NEAR(r[6].y, 0.45f * 4, 1e-4);
}

TEST(IconCanvas, PrimitivesAtTheirLimits) {
    const auto shapes = painted([](const Painter& p) {
        const auto c = fit_icon_canvas(p, {{0, 0}, {2, 2}}, Color32::rgb(0, 0, 0));  // unit 0.1
        ASSERT_TRUE(c);
        c->capsule_line(5, 5, 5, 5);                 // a dot
        c->fill_dot(10, 10, 1);                      // kept at 0.75 px
        c->capsule_line(1, 1, 19, 1, 1.42f);         // kept at 0.9 px wide
        c->stroke_arc(10, 10, 5, 0, 1, 1);           // at least 4 segments
        c->stroke_ellipse(10, 10, 5, 3, 3);          // at least 12 points
        const auto big = fit_icon_canvas(p, {{0, 0}, {4000, 4000}}, Color32::rgb(0, 0, 0));
        big->fill_round_rect(2, 2, 18, 18, 8);       // 1600 px radius drawn as 127
    });
    ASSERT_EQ(shapes.size(), 8u);  // the arc has its two end discs
    EXPECT_NEAR(std::get<CircleShape>(shapes[0]).radius, 0.45f, 1e-5);
    EXPECT_NEAR(std::get<CircleShape>(shapes[1]).radius, 0.75f, 1e-5);
    const auto& line = std::get<PathShape>(shapes[2]);
    EXPECT_NEAR(std::abs(line.points[0].y - line.points[6].y), 0.9f, 1e-4);
    EXPECT_EQ(std::get<PathShape>(shapes[3]).points.size(), 5u);
    EXPECT_EQ(std::get<PathShape>(shapes[6]).points.size(), 12u);
    EXPECT_EQ(std::get<RectShape>(shapes[7]).rounding.nw, 127);
}

TEST(Icons, ComputedShapes) {
    // The gear: 32 corners rounded into 192 points, and its hub.
    const auto gear = icon_shapes(Icon::Settings, {{0, 0}, {20, 20}});
    ASSERT_EQ(gear.size(), 2u);
    EXPECT_EQ(std::get<PathShape>(gear[0]).points.size(), 192u);
    EXPECT_NEAR(std::get<CircleShape>(gear[1]).radius, 2.4f, 1e-5);
    // The loader's first ray points right (at 60 px, above the hinted sizes, so exactly
    // through the centre).
    const auto loader = icon_shapes(Icon::Loader, {{0, 0}, {60, 60}});
    ASSERT_EQ(loader.size(), 8u);
    const Rect first = bounds(loader[0]);
    EXPECT_NEAR(first.center().y, 30, 1e-3);
    EXPECT_GT(first.min.x, 39);
    // The closed cloud is one 37-point polygon before rounding; the open ones are polylines.
    const auto cloud = icon_shapes(Icon::Cloud, {{0, 0}, {20, 20}});
    ASSERT_EQ(cloud.size(), 1u);
    EXPECT_TRUE(std::get<PathShape>(cloud[0]).closed);
    const auto upload = icon_shapes(Icon::CloudUpload, {{0, 0}, {20, 20}});
    EXPECT_FALSE(std::get<PathShape>(upload[0]).closed);
}

}  // namespace
