#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "murrel-quindle/views/workbench/split_layout.hpp"

namespace {

using namespace murrel_quindle::views;
using ui_toolkit::Rect;

TEST(SplitBounds, MinimumsFitOrShrinkInProportion) {
    struct Case {
        float space, min_primary, min_secondary, lower, upper;
    };
    const Case cases[] = {
        {992, 172, 212, 172, 780},          // both fit
        {330 + 360, 330, 360, 330, 330},    // exactly fit: no room to move
        {600, 330, 360, 286.95652f, 286.95652f},  // shrink in proportion
        {0, 40, 40, 0, 0},
    };
    for (const auto& c : cases) {
        const auto b = split_bounds(c.space, c.min_primary, c.min_secondary);
        EXPECT_NEAR(b.lower, c.lower, 1e-3) << c.space;
        EXPECT_NEAR(b.upper, c.upper, 1e-3) << c.space;
    }
}

TEST(SplitBounds, SizeFromCallerOrPreferredWithinBounds) {
    const SplitBounds b{100, 300};
    EXPECT_EQ(split_clamped_size(200, 250, b), 200);
    EXPECT_EQ(split_clamped_size(50, 250, b), 100);
    EXPECT_EQ(split_clamped_size(900, 250, b), 300);
    EXPECT_EQ(split_clamped_size(std::numeric_limits<float>::quiet_NaN(), 250, b), 250);
    EXPECT_EQ(split_clamped_size(std::numeric_limits<float>::infinity(), 250, b), 250);
}

TEST(SplitRects, EachSideTilesTheArea) {
    const Rect area{{10, 20}, {410, 320}};  // 400 x 300
    struct Case {
        SplitSide side;
        Rect primary, divider, secondary;
    };
    const Case cases[] = {
        {SplitSide::left, {{10, 20}, {110, 320}}, {{110, 20}, {118, 320}}, {{118, 20}, {410, 320}}},
        {SplitSide::right, {{310, 20}, {410, 320}}, {{302, 20}, {310, 320}}, {{10, 20}, {302, 320}}},
        {SplitSide::top, {{10, 20}, {410, 120}}, {{10, 120}, {410, 128}}, {{10, 128}, {410, 320}}},
        {SplitSide::bottom, {{10, 220}, {410, 320}}, {{10, 212}, {410, 220}}, {{10, 20}, {410, 212}}},
    };
    for (const auto& c : cases) {
        const auto r = split_rects(area, c.side, 100);
        EXPECT_EQ(r.primary, c.primary) << int(c.side);
        EXPECT_EQ(r.divider, c.divider) << int(c.side);
        EXPECT_EQ(r.secondary, c.secondary) << int(c.side);
    }
    // A split thinner than the divider gives it all to the divider.
    const auto thin = split_measure({{0, 0}, {5, 100}}, SplitSide::left);
    EXPECT_EQ(thin.thickness, 5);
    EXPECT_EQ(thin.space, 0);
}

TEST(WorkbenchSplit, SizesFromTheStoredRatio) {
    struct Case {
        float height, ratio;
        float pane_space, min_top, min_bottom, max_top, size, preferred;
    };
    const Case cases[] = {
        // A few points high: T = 312, timeline between 149.76 and 162.24.
        {10, 0.56f, 312, 149.76f, 149.76f, 162.24f, 162.24f, 174.72f},
        {10, 0.32f, 312, 149.76f, 149.76f, 162.24f, 149.76f, 174.72f},
        // T = 1000: 320..740 through the ratio.
        {1008, 0.56f, 1000, 172, 212, 788, 560, 560},
        {1008, 0.10f, 1000, 172, 212, 788, 320, 560},
        {1008, 0.95f, 1000, 172, 212, 788, 740, 560},
        {1008, std::numeric_limits<float>::quiet_NaN(), 1000, 172, 212, 788, 560, 560},
    };
    for (const auto& c : cases) {
        const auto s = workbench_split(c.height, c.ratio);
        EXPECT_FLOAT_EQ(s.pane_space, c.pane_space) << c.height << " " << c.ratio;
        EXPECT_NEAR(s.min_top, c.min_top, 1e-3);
        EXPECT_NEAR(s.min_bottom, c.min_bottom, 1e-3);
        EXPECT_NEAR(s.max_top, c.max_top, 1e-3);
        EXPECT_NEAR(s.size, c.size, 1e-3) << c.height << " " << c.ratio;
        EXPECT_NEAR(s.config.preferred, c.preferred, 1e-3);
        EXPECT_EQ(s.config.side, SplitSide::top);
        EXPECT_EQ(s.config.id, "mq-timeline-bottom-split");
    }
    // While dragged the split's own bounds hold (172..788); the stored ratio settles back.
    EXPECT_FLOAT_EQ(workbench_split_ratio(172, 1000), 0.32f);
    EXPECT_FLOAT_EQ(workbench_split_ratio(788, 1000), 0.74f);
    EXPECT_FLOAT_EQ(workbench_split_ratio(500, 1000), 0.5f);
}

TEST(DockSplit, MixerAppearsAt680AndWidensAt1140) {
    EXPECT_FALSE(dock_split_config(679).has_value());
    EXPECT_FALSE(dock_split_config(std::numeric_limits<float>::quiet_NaN()).has_value());
    struct Case {
        float width, preferred;
    };
    for (const Case c : {Case{680, 338}, Case{1139, 338}, Case{1140, 384}, Case{1896, 384}}) {
        const auto cfg = dock_split_config(c.width);
        ASSERT_TRUE(cfg.has_value()) << c.width;
        EXPECT_EQ(cfg->preferred, c.preferred);
        EXPECT_EQ(cfg->min_primary, 330);
        EXPECT_EQ(cfg->min_secondary, 360);
        EXPECT_EQ(cfg->side, SplitSide::right);
        EXPECT_EQ(cfg->id, "mq-roll-mixer-split");
    }
}

TEST(TitleRow, KeepsRoomForTheWindowControls) {
    struct Case {
        float width, caption_used;
        float free, menu_x0;
    };
    const Case cases[] = {
        {954, 260, 891, 14 + 260 + 8},
        {954, 5000, 891, 14 + 891},   // a caption wider than the row leaves the menus nothing
        {954, 0, 891, 14},            // no caption: no gap
        {40, 10, 0, 14},
        {954, std::numeric_limits<float>::quiet_NaN(), 891, 14 + 891},
    };
    for (const auto& c : cases) {
        const auto row = title_row_layout({14, 9}, c.width, 8);
        EXPECT_FLOAT_EQ(row.free, c.free) << c.width;
        EXPECT_EQ(row.caption, (Rect{{14, 0}, {14 + c.free, 44}}));
        const Rect menu = title_menu_rect(row, c.caption_used, 8);
        EXPECT_FLOAT_EQ(menu.min.x, c.menu_x0) << c.caption_used;
        EXPECT_FLOAT_EQ(menu.max.x, 14 + c.free);
        EXPECT_LE(menu.max.x, 14 + std::max(c.width - window_controls_width - 8, 0.0f) + 1e-3f);
    }
}

}  // namespace

namespace {

using murrel_quindle::views::workbench_regions;

bool overlap(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// The body of the workbench for a window: the title bar (44) and a 28-point status bar above
// the central panel, whose margins are 12 left and right and 8 top and bottom.
Rect body_of(float w, float h) { return {{12, 44 + 28 + 8}, {w - 12, h - 8}}; }

TEST(WorkbenchRegions, EveryRegionAtTheWindowSizes) {
    struct Case {
        float w, h;
        Rect header, deck, timeline, dock, roll;
        std::optional<Rect> mixer;
    };
    const Case cases[] = {
        // 980 x 660: body 956 x 572; compact header (66); split area 452 high, T = 444: the
        // dock keeps its 212, so the timeline stops at 232 instead of 0.56 T; the dock is wide
        // enough for the mixer, whose stored 384 lies within its bounds (330..588).
        {980, 660, {{12, 80}, {968, 146}}, {{12, 154}, {968, 192}}, {{12, 200}, {968, 432}},
         {{12, 440}, {968, 652}}, {{12, 440}, {576, 652}}, Rect{{584, 440}, {968, 652}}},
        // 1340 x 860: body 1316 x 772 (header 72); split 646, T = 638 → 357.28; mixer 384.
        {1340, 860, {{12, 80}, {1328, 152}}, {{12, 160}, {1328, 198}}, {{12, 206}, {1328, 563.28f}},
         {{12, 571.28f}, {1328, 852}}, {{12, 571.28f}, {936, 852}}, Rect{{944, 571.28f}, {1328, 852}}},
        // 1920 x 1080: body 1896 x 992; split 866, T = 858 → 480.48.
        {1920, 1080, {{12, 80}, {1908, 152}}, {{12, 160}, {1908, 198}}, {{12, 206}, {1908, 686.48f}},
         {{12, 694.48f}, {1908, 1072}}, {{12, 694.48f}, {1516, 1072}}, Rect{{1524, 694.48f}, {1908, 1072}}},
    };
    for (const auto& c : cases) {
        const auto r = workbench_regions(body_of(c.w, c.h), initial_split_ratio, initial_mixer_width);
        const auto near = [&](const Rect& got, const Rect& want, const char* what) {
            EXPECT_NEAR(got.min.x, want.min.x, 0.01) << what << " at " << c.w;
            EXPECT_NEAR(got.min.y, want.min.y, 0.01) << what << " at " << c.w;
            EXPECT_NEAR(got.max.x, want.max.x, 0.01) << what << " at " << c.w;
            EXPECT_NEAR(got.max.y, want.max.y, 0.01) << what << " at " << c.w;
        };
        near(r.header, c.header, "header");
        near(r.deck, c.deck, "deck");
        near(r.timeline, c.timeline, "timeline");
        near(r.dock, c.dock, "dock");
        near(r.roll, c.roll, "roll");
        ASSERT_EQ(r.mixer.has_value(), c.mixer.has_value());
        if (c.mixer) {
            near(*r.mixer, *c.mixer, "mixer");
        }
        // Nothing overlaps, nothing leaves the body, and the timeline keeps its 380 x 150.
        const Rect body = body_of(c.w, c.h);
        for (const Rect& x : {r.header, r.deck, r.timeline, r.dock}) {
            EXPECT_GE(x.min.x, body.min.x);
            EXPECT_LE(x.max.x, body.max.x);
            EXPECT_GE(x.min.y, body.min.y);
            EXPECT_LE(x.max.y, body.max.y + 0.01f);
        }
        EXPECT_FALSE(overlap(r.header, r.deck));
        EXPECT_FALSE(overlap(r.deck, r.timeline));
        EXPECT_FALSE(overlap(r.timeline, r.dock));
        if (r.mixer) {
            EXPECT_FALSE(overlap(r.roll, *r.mixer));
        }
        EXPECT_GE(r.timeline.width(), 380);
        EXPECT_GE(r.timeline.height(), 150);
    }
}

TEST(WorkbenchRegions, DockDropsTheMixerBelow680) {
    // A body 679 wide shows the piano roll alone; 680 adds the mixer at 338.
    const auto narrow = workbench_regions({{0, 0}, {679, 800}}, 0.56f, 384);
    EXPECT_FALSE(narrow.mixer.has_value());
    EXPECT_EQ(narrow.roll, narrow.dock);
    const auto wide = workbench_regions({{0, 0}, {680, 800}}, 0.56f, std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(wide.mixer.has_value());
    // 680 - 8 leaves 672 for 330 + 360 = 690: both shrink in proportion.
    EXPECT_NEAR(wide.mixer->width(), 672.0f * 330 / 690, 0.01);
}

}  // namespace
