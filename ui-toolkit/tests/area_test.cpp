/*
 * Drives a Context through hand-made frames and checks scrolling, keyboard focus, discarded passes
 * and menu state. Each test passes events and a time to Context::run, and looks at the result
 * through rectangles and ids captured in the callback or through the returned output. Scroll
 * position, focus and open menu items carry over from one run to the next, so the order of frames
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"
#include "ui-toolkit/menu_state.hpp"

namespace ui_toolkit {
namespace {

using testing::at;

TEST(ScrollArea, TheWheelOverItMovesTheContentWithinItsLength) {
    Context ctx(testing::no_system_fonts());
    Rect first_row{};
    const Id id = Id::from_name("list");
    // The pointer is placed at (100, 100) in each frame so that it is over the list when the wheel
    // turns.
    const auto frame = [&](double t, float wheel) {
        std::vector<Event> e;
        e.push_back(PointerMovedEvent{{100, 100}});
        if (wheel != 0) e.push_back(ScrollEvent{{0, wheel}});
        ctx.run(at(t, std::move(e)), [&](Context& c) {
            show_root(c, [&](Ui& ui) {
                ScrollArea{id, 200}.show(ui, [&](Ui& inner) {
                    for (int i = 0; i < 50; ++i) {
                        const Rect r = inner.allocate_space({100, 20});
                        if (i == 0) first_row = r;
                    }
                });
            });
        });
    };
    frame(0, 0);
    frame(0.1, 0);
    // Read after two frames without scrolling. Later checks also follow a quiet frame, so they
    // don't depend on whether a scroll shows in its own frame or the next.
    const float top = first_row.min.y;
    frame(0.2, -60);  // wheel down: content moves up
    frame(0.3, 0);
    EXPECT_FLOAT_EQ(first_row.min.y, top - 60);
    frame(0.4, 10000);  // far up: clamped at the start
    frame(0.5, 0);
    EXPECT_FLOAT_EQ(first_row.min.y, top);
    frame(0.6, -100000);  // far down: clamped at the end (50 rows of 24 minus 200 shown)
    frame(0.7, 0);
    // Rows of 20 with gaps of 4 make 50 * 24 - 4 = 1196, as no gap follows the last row; less the
    // 200 shown, 996 can be scrolled.
    EXPECT_NEAR(first_row.min.y, top - (50 * 24 - 4 - 200), 0.5);
}

// Tab through buttons in a short scrolling list: each one reached lies inside the list when
// it is drawn next (and its scroll bar is no Tab stop of its own); Shift+Tab scrolls back up.
TEST(ScrollArea, AWidgetTheKeyboardReachesIsScrolledIntoView) {
    Context ctx(testing::no_system_fonts());
    Rect shown{};
    std::vector<Rect> rows(12);
    std::vector<Id> ids(12);
    const auto frame = [&](double t, std::vector<Event> e) {
        ctx.run(at(t, std::move(e)), [&](Context& c) {
            show_root(c, [&](Ui& ui) {
                const float top = ui.cursor().y;
                ScrollArea{Id::from_name("list"), 100}.show(ui, [&](Ui& inner) {
                    for (int i = 0; i < 12; ++i) {
                        const Response r = inner.button("Row " + std::to_string(i));
                        rows[i] = r.rect;
                        ids[i] = r.id;
                    }
                });
                // Only the vertical extent is compared below, starting at the cursor position
                // taken before the list was added.
                shown = Rect{{0, top}, {800, top + 100}};
            });
        });
    };
    double t = 0;
    frame(t += 0.1, {});
    frame(t += 0.1, {});
    for (int i = 0; i < 12; ++i) {
        frame(t += 0.1, testing::key(Key::tab));
        // Each run overwrites the row rectangles, so two frames without events let the scrolled
        // positions arrive before they are checked.
        frame(t += 0.1, {});
        frame(t += 0.1, {});
        ASSERT_EQ(ctx.focused(), ids[i]) << "Tab " << i;
        EXPECT_GE(rows[i].min.y, shown.min.y) << i;
        EXPECT_LE(rows[i].max.y, shown.max.y) << i;
    }
    // Row 11 has the focus after the first loop, so the first step back reaches row 10.
    for (int i = 10; i >= 0; --i) {
        frame(t += 0.1, testing::key(Key::tab, Modifiers{false, false, true, false}));
        frame(t += 0.1, {});
        frame(t += 0.1, {});
        ASSERT_EQ(ctx.focused(), ids[i]) << "Shift+Tab " << i;
        EXPECT_GE(rows[i].min.y, shown.min.y) << i;
        EXPECT_LE(rows[i].max.y, shown.max.y) << i;
    }
}

TEST(Viewport, CommandsOfADiscardedPassAreDropped) {
    Context ctx(testing::no_system_fonts());
    const auto out = ctx.run(at(0), [](Context& c) {
        c.send_viewport_command(viewport_command::Title{"pass " + std::to_string(c.pass_in_frame())});
        c.set_cursor(c.pass_in_frame() == 0 ? CursorIcon::wait : CursorIcon::text);
        // Asked for in the first pass only, so the second pass is the one whose title and cursor
        // are kept.
        if (c.pass_in_frame() == 0) c.request_discard("again");
    });
    ASSERT_EQ(out.commands.size(), 1u);
    EXPECT_EQ(std::get<viewport_command::Title>(out.commands[0]).text, "pass 1");
    EXPECT_EQ(out.cursor, CursorIcon::text);
}

TEST(MenuState, AnOpenItemOfAMenuNotShownInThePreviousPassIsStale) {
    Context ctx(testing::no_system_fonts());
    const Id menu = Id::from_name("edit");
    ctx.run(at(0), [&](Context& c) {
        set_menu_open_item(c, menu, Id::from_name("recent"));
        EXPECT_EQ(menu_open_item(c, menu), Id::from_name("recent"));
    });
    // The item set in the previous run is still open here. It is closed and set again, so the idle
    // run that follows has something to make stale.
    ctx.run(at(1), [&](Context& c) {
        EXPECT_EQ(menu_open_item(c, menu), Id::from_name("recent"));
        mark_menu_visible(c, menu);
        close_menu_open_item(c, menu);
        EXPECT_FALSE(menu_open_item(c, menu));
        set_menu_open_item(c, menu, Id::from_name("recent"));
    });
    ctx.run(at(2), [](Context&) {});  // not shown
    ctx.run(at(3), [&](Context& c) { EXPECT_FALSE(menu_open_item(c, menu)); });
}

}  // namespace
}  // namespace ui_toolkit
