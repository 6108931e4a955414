/*
 * Checks the split pane from its arithmetic up to live dragging, then the toolbar divider and the
 * marquee selection. The range and share texts are plain functions tested with tables; the drag
 * tests run press, move and release through successive frames and read the stored size that the
 * pane writes back. The fixtures keep that stored state between frames, so each gesture continues
 * from the one before. The marquee tests follow the same pattern with an armed state and a result
 * that is replaced every frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controls_harness.hpp"
#include "zelo-kit/components/split_pane.hpp"
#include "zelo-kit/components/toolbar.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;

TEST(SplitPane, RangeFromTheMinimums) {
    // The range runs from min_p to extent - min_s: 592 gives 200 to 592 - 160 = 432. When the
    // minimums do not fit together, both ends meet at the primary's share: 300 * 200 / 360 is
    // about 166.7, and 100 * 120 / 120 is 100. An extent of 0 gives 0 without dividing by
    // anything.
    struct Case {
        float extent, min_p, min_s, lo, hi;
    } cases[] = {
        {592, 200, 160, 200, 432},
        {300, 200, 160, 300 * 200.0f / 360, 300 * 200.0f / 360},  // too small: shared in proportion
        {0, 200, 160, 0, 0},
        {400, 0, 0, 0, 400},
        {100, 120, 0, 100, 100},
    };
    for (const Case& c : cases) {
        const SplitRange r = split_range(c.extent, c.min_p, c.min_s);
        EXPECT_FLOAT_EQ(r.min, c.lo) << c.extent;
        EXPECT_FLOAT_EQ(r.max, c.hi) << c.extent;
    }
}

// The divider's place as a listener hears it: the panes' shares in screen order, in the
// window's language.
TEST(SplitPane, ShareTextNamesThePanesInScreenOrder) {
    // The size is that of the primary pane, whatever its side: 200 of 592 is 33.8 and reads 34%.
    // For right and bottom the primary is named last. A space of 0 has no ratio to take, so the
    // primary reads 0% and the rest the full 100%.
    struct Case {
        PrimarySide side;
        float size, space;
        std::uint8_t language;
        std::string text;
    } cases[] = {
        {PrimarySide::top, 200, 592, 0, "Top 34% \u00b7 Rest 66%"},
        {PrimarySide::left, 200, 592, 0, "Top 34% \u00b7 Rest 66%"},
        {PrimarySide::right, 200, 592, 0, "Rest 66% \u00b7 Top 34%"},
        {PrimarySide::bottom, 592, 592, 0, "Rest 0% \u00b7 Top 100%"},
        {PrimarySide::top, 300, 0, 0, "Top 0% \u00b7 Rest 100%"},
        {PrimarySide::top, 296, 592, 5, "Top 50\u00a0% \u00b7 Rest 50\u00a0%"},  // German: a space before the sign
    };
    for (const Case& c : cases) {
        SplitPaneConfig config;
        config.side = c.side;
        config.primary_name = "Top";
        config.secondary_name = "Rest";
        config.language = c.language;
        EXPECT_EQ(split_share_text(config, c.size, c.space), c.text) << int(c.side) << " " << c.size;
    }
}

// Holds one split pane with its stored size over several frames. first and second are the primary
// and secondary pane, not left and right, so on a flipped side first lies at the far end.
struct Panes {
    Rig rig;
    SplitPaneConfig config;
    // NaN stands for a size not chosen yet; the tests also use it to see that nothing was written.
    float stored = std::nanf("");
    Rect first, second;
    Panes(PrimarySide side, float preferred) {
        // Starts at the origin with round sizes, so that the divider's rectangles below can be
        // written out as plain numbers.
        rig.region = {{0, 0}, {600, 400}};
        // Positional initialisation: the 100 and 150 are the least sizes of the primary and the
        // secondary pane, and they set the limits in the drag test.
        config = {3, preferred, 100, 150, side, "Divider", "primary", "secondary", 0};
    }
    void show(std::vector<Event> events = {}) {
        rig.frame(std::move(events), [&](Ui& ui) {
            show_split_pane(ui, config, stored, [&](Ui& p) { first = p.max_rect(); }, [&](Ui& s) { second = s.max_rect(); });
        });
    }
};

TEST(SplitPane, DragClampDoubleClickAndSides) {
    // Dragging along the positive axis grows a primary pane on the left or top and shrinks one on
    // the right or bottom; flipped marks the latter.
    struct Case {
        PrimarySide side;
        Vec2 along;  // unit of the axis
        bool flipped;
    } cases[] = {{PrimarySide::left, {1, 0}, false}, {PrimarySide::right, {1, 0}, true},
                 {PrimarySide::top, {0, 1}, false}, {PrimarySide::bottom, {0, 1}, true}};
    for (const Case& c : cases) {
        Panes p(c.side, 200);
        p.show();
        const float extent = c.along.x ? 600 : 400;
        // A stored NaN starts at the preferred size.
        EXPECT_FLOAT_EQ(c.along.x ? p.first.width() : p.first.height(), 200);
        // The divider takes 8 points, so the two panes share 592 of the 600 width or 392 of the
        // 400 height.
        EXPECT_FLOAT_EQ((c.along.x ? p.first.width() : p.first.height()) + (c.along.x ? p.second.width() : p.second.height()),
                        extent - 8);
        // The divider sits between the panes.
        const Rect div = c.side == PrimarySide::left   ? Rect{{200, 0}, {208, 400}}
                         : c.side == PrimarySide::right ? Rect{{392, 0}, {400, 400}}
                         : c.side == PrimarySide::top   ? Rect{{0, 200}, {600, 208}}
                                                        : Rect{{0, 192}, {600, 200}};
        const Vec2 grip = div.center();
        // Hovering shows the resize cursor.
        p.show(move_to(grip));
        EXPECT_EQ(p.rig.last.cursor, c.along.x ? CursorIcon::resize_horizontal : CursorIcon::resize_vertical);
        // A plain click leaves the size.
        p.show(click_at(grip));
        // The small move after the click would show up in the stored size if the pane still held
        // on to the drag.
        p.show(move_to(grip + Vec2{0.5f, 0.5f}));
        EXPECT_TRUE(std::isnan(p.stored));
        // Drag 40 points along the axis: the primary grows, or shrinks when it sits on the far side.
        p.rig.time += 1;  // no double click with the click above
        p.show(press_at(grip));
        p.show(move_to(grip + c.along * 30));
        p.show(move_to(grip + c.along * 40));
        // The size follows the total distance from the press, not the sum of both moves: 200 + 40
        // = 240, or 200 - 40 = 160 on a flipped side.
        EXPECT_FLOAT_EQ(p.stored, c.flipped ? 160 : 240) << int(c.side);
        // Beyond the range it clamps: min_primary 100, max = extent - 8 - 150.
        p.show(move_to(grip + c.along * 1000));
        // The upper limit is 442 for the horizontal axis and 242 for the vertical one.
        EXPECT_FLOAT_EQ(p.stored, c.flipped ? 100 : extent - 8 - 150);
        // The release comes from the opposite end without a move event first, so the size can only
        // reach the other limit if the release position itself counts.
        p.show(release_at(grip - c.along * 1000));
        EXPECT_FLOAT_EQ(p.stored, c.flipped ? extent - 8 - 150 : 100) << "the release position is applied";
        // A double-click stores the preferred size itself.
        p.config.preferred = 5000;
        p.rig.time += 1;
        p.show();
        // The last release moved the divider, so its rectangle has to be worked out again from the
        // stored size. On the left that size is 100 and the divider spans 100 to 108; on the right
        // it is 442 and the divider spans 150 to 158.
        const float now_size = p.stored;
        const Rect div2 = c.side == PrimarySide::left    ? Rect{{now_size, 0}, {now_size + 8, 400}}
                          : c.side == PrimarySide::right ? Rect{{600 - now_size - 8, 0}, {600 - now_size, 400}}
                          : c.side == PrimarySide::top   ? Rect{{0, now_size}, {600, now_size + 8}}
                                                         : Rect{{0, 400 - now_size - 8}, {600, 400 - now_size}};
        p.show(click_at(div2.center()));
        // Both clicks hit the same point in consecutive frames, which makes them one double-click.
        p.show(click_at(div2.center()));
        EXPECT_EQ(p.stored, 5000);
        // Storing 5000 does not stretch the pane: the range is applied again at layout, so the
        // preferred size could take effect later in a larger area.
        EXPECT_FLOAT_EQ(c.along.x ? p.first.width() : p.first.height(), extent - 8 - 150);
    }
}

// A screen reader browses the panes as they lie on screen, the divider between them, whichever
// side the primary pane is on (the divider is reported before either pane).
TEST(SplitPane, TheAccessibleTreeReadsThePanesAndDividerInScreenOrder) {
    struct Case {
        PrimarySide side;
        std::vector<std::string> reading;
    } cases[] = {{PrimarySide::left, {"primary", "Divider", "secondary"}},
                 {PrimarySide::top, {"primary", "Divider", "secondary"}},
                 {PrimarySide::right, {"secondary", "Divider", "primary"}},
                 {PrimarySide::bottom, {"secondary", "Divider", "primary"}}};
    for (const Case& c : cases) {
        Panes p(c.side, 200);
        // Builds a pane body that allocates one labelled item. The name is captured as a pointer,
        // which is fine for the string literals passed here.
        const auto pane = [](const char* name) {
            return [name](Ui& ui) {
                const Response r = ui.allocate_exact_size({20, 20}, Sense::clicks(), Id::from_name(name));
                // Hangs the node under the parent recorded in the response, so its place in the
                // tree comes from the pane it was allocated in.
                ui.ctx().access_node(r.id, [&](AccessNode& n) { n.label = name; }, r.access_parent);
            };
        };
        p.rig.frame({}, [&](Ui& ui) { show_split_pane(ui, p.config, p.stored, pane("primary"), pane("secondary")); });
        std::vector<std::string> browsed;
        // The order of the list is the reading order being tested; nodes without a label are
        // structure and are skipped.
        for (const AccessNode& n : p.rig.last.access.nodes)
            if (n.label) browsed.push_back(*n.label);
        EXPECT_EQ(browsed, c.reading) << int(c.side);
    }
}

TEST(SplitPane, TinyAreaAndLostFocusEndTheDrag) {
    Panes p(PrimarySide::left, 200);
    // Narrower than the divider's 8 points, so the space left over has to stop at 0 instead of
    // turning negative.
    p.rig.region = {{0, 0}, {6, 400}};
    p.show();
    EXPECT_FLOAT_EQ(p.first.width(), 0);
    EXPECT_FLOAT_EQ(p.second.width(), 0);

    Panes q(PrimarySide::left, 200);
    q.show();
    q.show(press_at({204, 100}));
    q.show(move_to({230, 100}));
    // Pressed at 204 and moved to 230, so 200 + 26.
    EXPECT_FLOAT_EQ(q.stored, 226);
    // Both events arrive in the same frame, focus loss first. If the drag were still alive, the
    // move to 260 would store 256.
    std::vector<Event> lost{WindowFocusEvent{false}, PointerMovedEvent{{260, 100}}};
    q.show(lost);
    EXPECT_FLOAT_EQ(q.stored, 226);
}

TEST(ToolbarDivider, SizeAndLine) {
    Rig rig;
    Response r;
    rig.idle([&](Ui& ui) { r = toolbar_divider(ui); });
    EXPECT_EQ(r.rect.size(), (Vec2{13, 18}));
    const auto lines = rig.all<LineShape>();
    ASSERT_EQ(lines.size(), 1u);
    // The line runs through the middle of the 13-point width and stays 1 point short of the top
    // and bottom.
    EXPECT_EQ(lines[0].a, (Vec2{r.rect.min.x + 6.5f, r.rect.min.y + 1}));
    EXPECT_EQ(lines[0].b, (Vec2{r.rect.min.x + 6.5f, r.rect.max.y - 1}));
    EXPECT_EQ(lines[0].stroke.color, zelo_kit::theme::default_light_palette().border);
}

// A canvas widget with a marquee on it and, if asked for, a second draggable widget outside its
// rectangle.
struct Canvas {
    Rig rig;
    MarqueeState state;
    std::optional<MarqueeRelease> got;
    Rect rect{{100, 100}, {500, 400}};
    bool other_drag = false;
    void show(std::vector<Event> events = {}) {
        rig.frame(std::move(events), [&](Ui& ui) {
            const Response w = ui.interact(rect, Id::from_name("canvas"), Sense::clicks());
            if (other_drag) ui.interact({{600, 500}, {700, 550}}, Id::from_name("knob"), Sense::drags());
            // Assigned every frame, so a finished marquee is visible in got only until the next
            // show.
            got = marquee_drag_release(ui, w, state);
        });
    }
};

TEST(Marquee, CompletesOnlyFromAPressInsideBeyondTheClickDistance) {
    {
        Canvas c;
        c.show();
        c.show(press_at({150, 150}));
        EXPECT_TRUE(c.state.armed);
        c.show(move_to({250, 220}));
        // Moving far enough is not a result yet; one is reported on release, and that also disarms
        // the state.
        EXPECT_FALSE(c.got);
        c.show(release_at({300, 260}));
        ASSERT_TRUE(c.got);
        EXPECT_EQ(c.got->origin, (Vec2{150, 150}));
        EXPECT_EQ(c.got->release, (Vec2{300, 260}));
        EXPECT_FALSE(c.state.armed);
    }
    {
        Canvas c;  // a click is no marquee
        c.show();
        c.show(press_at({150, 150}));
        // Moved by (3, 2), about 3.6 points, which still counts as a click.
        c.show(release_at({153, 152}));
        EXPECT_FALSE(c.got);
    }
    {
        Canvas c;  // a press outside never arms, even when released inside
        c.show();
        // Left of and above the canvas, which starts at (100, 100).
        c.show(press_at({50, 50}));
        c.show(move_to({200, 200}));
        c.show(release_at({300, 300}));
        EXPECT_FALSE(c.got);
    }
    {
        Canvas c;  // Escape disarms
        c.show();
        c.show(press_at({150, 150}));
        c.show(tap(Key::escape));
        c.show(release_at({300, 300}));
        EXPECT_FALSE(c.got);
    }
    {
        Canvas c;  // while another widget is dragged nothing is reported and the state survives
        c.other_drag = true;
        c.show();
        c.show(press_at({650, 520}));
        c.show(move_to({690, 540}));
        // The press on the knob did not arm the marquee, so the armed state is put in by hand to
        // see whether a foreign drag clears it.
        c.state = {true, {150, 150}};
        c.show(move_to({680, 540}));
        EXPECT_FALSE(c.got);
        EXPECT_TRUE(c.state.armed);
    }
}

}  // namespace

namespace {

// The popup covers the middle of the canvas, so the point (250, 250) is inside the canvas
// rectangle but belongs to the layer above. Arming has to look at the layer under the pointer, not
// just at the rectangle.
TEST(Marquee, AQuickClickOnAPopupAboveTheWidgetDoesNotArm) {
    Canvas c;
    const auto frame = [&](std::vector<Event> events) {
        c.rig.frame(std::move(events), [&](Ui& ui) {
            const Response w = ui.interact(c.rect, Id::from_name("canvas"), Sense::hover());
            Area popup;
            popup.id = Id::from_name("popup-over-canvas");
            popup.order = Order::foreground;
            popup.pos = {200, 200};
            popup.size = Vec2{100, 100};
            popup.show(ui.ctx(), [](Ui&) {});
            c.got = marquee_drag_release(ui, w, c.state);
        });
    };
    frame({});
    // A second empty frame, so that the popup is already in place when the click arrives.
    frame({});
    // Press and release share one frame, so the state must be right without an intermediate frame
    // where the button is held.
    frame(click_at({250, 250}));  // on the popup
    EXPECT_FALSE(c.state.armed);
    frame(click_at({150, 150}));  // on the canvas's own layer: armed, then a click (no marquee)
    EXPECT_FALSE(c.got);
}

}  // namespace
