// The order Tab walks: reading order in rows laid out from their right end, and widgets that
// take the focus only by a click or by their own keys.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "harness.hpp"
#include "ui-toolkit/focus_order.hpp"
#include "ui-toolkit/layout.hpp"

namespace ui_toolkit {
namespace {

using testing::at;
using testing::key;

detail::FocusStop stop(std::uint64_t id, float x, float y, detail::ReadingGroup g = {}, bool tab = true) {
    return {Id(id), LayerId{Order::middle, Id(1)}, Rect::from_min_size({x, y}, {10, 10}), g, tab};
}

std::vector<std::uint64_t> ids(const std::vector<detail::FocusStop>& s) {
    std::vector<std::uint64_t> out;
    for (const auto& e : s) out.push_back(e.id.value());
    return out;
}

TEST(FocusOrder, RunsPlacedFromTheFarEndReadInReadingOrder) {
    const detail::ReadingGroup row{Id(100), false}, other_row{Id(200), false}, column{Id(300), true};
    struct Case {
        const char* what;
        std::vector<detail::FocusStop> placed;
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"plain placement order is kept", {stop(1, 50, 0), stop(2, 10, 0), stop(3, 30, 0)}, {1, 2, 3}},
        {"a footer placed from the right reads left to right",
         {stop(1, 5, 0), stop(2, 90, 40, row), stop(3, 60, 40, row), stop(4, 30, 40, row), stop(5, 5, 80)},
         {1, 4, 3, 2, 5}},
        {"two such rows stay apart", {stop(1, 90, 0, row), stop(2, 10, 0, row), stop(3, 90, 40, other_row), stop(4, 10, 40, other_row)},
         {2, 1, 4, 3}},
        {"stacked widgets of one place in the row keep their order",
         {stop(1, 90, 0, row), stop(2, 40, 0, row), stop(3, 40, 20, row)}, {2, 3, 1}},
        {"a column placed bottom up reads top down", {stop(1, 0, 90, column), stop(2, 0, 50, column), stop(3, 0, 10, column)}, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        auto order = c.placed;
        detail::sort_reading_order(order);
        EXPECT_EQ(ids(order), c.expected) << c.what;
    }
}

TEST(FocusOrder, TabStepsOverWidgetsThatAreNoTabStops) {
    // 2 and 4 are the unchosen segments of a choice whose chosen segment is 3.
    const std::vector<detail::FocusStop> order = {stop(1, 0, 0), stop(2, 10, 0, {}, false), stop(3, 20, 0),
                                                  stop(4, 30, 0, {}, false), stop(5, 40, 0)};
    struct Case {
        std::uint64_t from;
        int step;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {1, 1, 3}, {3, 1, 5}, {5, 1, 1}, {5, -1, 3}, {3, -1, 1}, {1, -1, 5},
        // Focused by a click on an unchosen segment: Tab goes on from where it is.
        {2, 1, 3}, {4, -1, 3}, {4, 1, 5},
        // From nothing, or from a widget gone: the first or the last Tab stop.
        {0, 1, 1}, {0, -1, 5}, {99, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::step_focus(order, Id(c.from), c.step), Id(c.expected)) << c.from << " step " << c.step;
    const std::vector<detail::FocusStop> none = {stop(1, 0, 0, {}, false), stop(2, 10, 0, {}, false)};
    EXPECT_EQ(detail::step_focus(none, Id{}, 1), Id{});
    EXPECT_EQ(detail::step_focus(none, Id(1), 1), Id(1)) << "a focus with no Tab stop to go to stays";
}

TEST(FocusOrder, AGoneWidgetsFocusGoesToItsNeighbourInItsLayer) {
    const LayerId popup{Order::foreground, Id(2)};  // the others lie in the window layer of stop()
    const auto at_layer = [](detail::FocusStop s, LayerId l) {
        s.layer = l;
        return s;
    };
    // Before: 1 2 3 4 in the window, 8 9 in a popup above it.
    const std::vector<detail::FocusStop> before = {stop(1, 0, 0), stop(2, 10, 0), stop(3, 20, 0), stop(4, 30, 0),
                                                   at_layer(stop(8, 0, 50), popup), at_layer(stop(9, 10, 50), popup)};
    struct Case {
        const char* what;
        std::vector<detail::FocusStop> now;
        std::uint64_t gone;
        std::uint64_t expected;  // 0: the toolkit leaves the focus as it is
    };
    const Case cases[] = {
        {"the next stop that is still shown", {stop(1, 0, 0), stop(3, 20, 0), stop(4, 30, 0)}, 2, 3},
        {"over a neighbour gone too", {stop(1, 0, 0), stop(4, 30, 0)}, 2, 4},
        {"over a neighbour that is no Tab stop now", {stop(1, 0, 0), stop(3, 20, 0, {}, false), stop(4, 30, 0)}, 2, 4},
        {"the last one hands back to the one before", {stop(1, 0, 0), stop(2, 10, 0), stop(3, 20, 0)}, 4, 3},
        {"not into another layer", {stop(1, 0, 0), stop(2, 10, 0), stop(3, 20, 0), stop(4, 30, 0), at_layer(stop(8, 0, 50), popup)}, 9, 8},
        {"a layer that is gone is not this rule's", {stop(1, 0, 0), stop(2, 10, 0), stop(3, 20, 0), stop(4, 30, 0)}, 9, 0},
        {"a widget still shown keeps the focus", {stop(1, 0, 0), stop(2, 10, 0)}, 2, 0},
        {"a widget that was no stop before (a focus just asked for)", {stop(1, 0, 0)}, 5, 0},
        {"nothing focused", {stop(1, 0, 0)}, 0, 0},
        {"no stop left in the layer but untabbable ones", {stop(1, 0, 0, {}, false)}, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::focus_after_gone(before, c.now, Id(c.gone)), c.expected ? Id(c.expected) : Id{}) << c.what;
}

// A button that removes itself when pressed by the keyboard (Clear Loop) and a tool shown
// only in some states before others: the focus goes to the next control with its ring, and a
// control that takes the gone one's place on the screen does not inherit it.
TEST(FocusOrder, AWidgetThatGoesWhileFocusedHandsTheFocusOn) {
    Context ctx{testing::no_system_fonts()};
    bool loop = true;
    int cleared = 0, auditioned = 0;
    std::map<std::string, Response> shown;
    const auto frame = [&](double t, std::vector<Event> e = {}) {
        ctx.run(at(t, std::move(e)), [&](Context& c) {
            shown.clear();
            Ui root(c, {Order::middle, Id(7)}, Id(7), {{0, 0}, {800, 600}}, Rect::everything(), Layout::left_to_right(Align::center));
            // A button pressed by the keyboard: Enter or Space while it has the focus.
            const auto pressed = [&](const std::string& name) {
                const Response r = root.allocate_exact_size({40, 20}, Sense::clicks(), Id::from_name(name));
                shown[name] = r;
                return r.has_focus && c.input([](InputState& in) {
                    return in.consume_key(Modifiers::none(), Key::enter) || in.consume_key(Modifiers::none(), Key::space);
                });
            };
            pressed("loop");
            if (loop && pressed("clear")) {
                loop = false;
                ++cleared;
            }
            if (pressed("audition")) ++auditioned;
            pressed("transcribe");
        });
    };
    const auto focused = [&] {
        for (const auto& [name, r] : shown)
            if (r.has_focus) return name;
        return std::string("nothing");
    };
    double t = 0;
    frame(t);
    for (const char* want : {"loop", "clear"}) {
        frame(t += 0.1, key(Key::tab));
        frame(t += 0.01);
        ASSERT_EQ(focused(), want);
    }
    frame(t += 0.1, key(Key::enter));
    ASSERT_EQ(cleared, 1);
    frame(t += 0.01);
    frame(t += 0.01);
    EXPECT_EQ(focused(), "audition") << "the control after the gone one";
    EXPECT_TRUE(ctx.focus_visible(shown["audition"].id)) << "with its ring, as the keyboard put it there";
    frame(t += 0.1, key(Key::space));
    EXPECT_EQ(auditioned, 1) << "the next key goes to it";
    frame(t += 0.1, key(Key::tab));
    frame(t += 0.01);
    EXPECT_EQ(focused(), "transcribe") << "and Tab goes on from there";
}

// A window's toolbar (tools on the left, view tools placed from the right end), a dialog footer
// placed from the right, a choice whose unchosen segments are no Tab stops and a split whose
// divider is placed before the panes it lies between: Tab visits them left to right, top to
// bottom, and Shift+Tab walks the same way back.
TEST(FocusOrder, TabFollowsTheScreenThroughRightAlignedRows) {
    Context ctx{testing::no_system_fonts()};
    std::map<std::uint64_t, std::string> names;
    std::vector<std::pair<std::string, Response>> shown;
    const auto widget = [&](Ui& ui, const std::string& name, Sense sense = Sense::clicks()) {
        const Id id = Id::from_name(name);
        names[id.value()] = name;
        shown.emplace_back(name, ui.allocate_exact_size({40, 20}, sense, id));
        ui.ctx().access_node(id, [&](AccessNode& n) { n.label = name; });
    };
    ctx.set_accessibility(true);
    AccessTree tree;
    const auto frame = [&](double t, std::vector<Event> e = {}) {
        tree = ctx.run(at(t, std::move(e)), [&](Context& c) {
            shown.clear();
            Ui root(c, {Order::middle, Id(7)}, Id(7), {{0, 0}, {800, 600}}, Rect::everything(), Layout::top_down());
            root.horizontal([&](Ui& bar) {
                widget(bar, "open");
                widget(bar, "save");
                bar.with_layout(Layout::right_to_left(Align::center), [&](Ui& right) {
                    widget(right, "fit");
                    right.horizontal([&](Ui& zoom) {
                        widget(zoom, "zoom out");
                        widget(zoom, "zoom in");
                    });
                    widget(right, "follow");
                });
            });
            root.horizontal([&](Ui& choice) {
                widget(choice, "system", Sense::clicks().skipped_by_tab());
                widget(choice, "dark");
                widget(choice, "light", Sense::clicks().skipped_by_tab());
            });
            root.with_layout(Layout::right_to_left(Align::center), [&](Ui& footer) {
                widget(footer, "export");
                widget(footer, "cancel");
                footer.horizontal([&](Ui& off) {
                    off.disable();
                    widget(off, "help");  // no Tab stop while disabled, still in the tree
                });
            });
            root.horizontal([&](Ui& split) {
                const Context::ReportMark before = c.report_mark();
                widget(split, "divider");
                const Context::ReportMark after = c.report_mark();
                widget(split, "left pane");
                c.move_reports_after(before, after);
                widget(split, "right pane");
            });
        }).access;
    };
    const auto focused = [&] {
        for (const auto& [name, r] : shown)
            if (r.has_focus) return name;
        return std::string("nothing");
    };
    frame(0);
    // A screen reader browsing the tree meets the split in the same order.
    std::vector<std::string> browsed;
    for (const AccessNode& n : tree.nodes)
        if (const std::string name = n.label.value_or(""); name == "divider" || name.ends_with(" pane")) browsed.push_back(name);
    EXPECT_EQ(browsed, (std::vector<std::string>{"left pane", "divider", "right pane"}));
    // And every row as it reads on the screen, the rows placed from the right end too (their
    // controls were heard right to left, a disabled one where it was placed).
    std::vector<std::string> tree_order;
    for (const AccessNode& n : tree.nodes) tree_order.push_back(n.label.value_or(""));
    EXPECT_EQ(tree_order, (std::vector<std::string>{"open", "save", "follow", "zoom out", "zoom in", "fit", "system", "dark",
                                                    "light", "help", "cancel", "export", "left pane", "divider",
                                                    "right pane"}));
    const std::vector<std::string> reading = {"open",   "save",   "follow",    "zoom out", "zoom in",   "fit",
                                              "dark",   "cancel", "export",    "left pane", "divider", "right pane"};
    // The row placed from the right really lies left to right on the screen in this order.
    std::map<std::string, float> x;
    for (const auto& [name, r] : shown) x[name] = r.rect.min.x;
    EXPECT_LT(x["follow"], x["zoom out"]);
    EXPECT_LT(x["zoom in"], x["fit"]);
    EXPECT_LT(x["cancel"], x["export"]);
    double t = 0.1;
    std::vector<std::string> forward, back;
    for (std::size_t i = 0; i < reading.size() + 1; ++i) {
        frame(t, key(Key::tab));
        frame(t + 0.01);
        forward.push_back(focused());
        t += 0.1;
    }
    auto wrapped = reading;
    wrapped.push_back("open");
    EXPECT_EQ(forward, wrapped);
    const Modifiers shift{false, false, true, false};
    for (std::size_t i = 0; i < reading.size(); ++i) {
        frame(t, key(Key::tab, shift));
        frame(t + 0.01);
        back.push_back(focused());
        t += 0.1;
    }
    EXPECT_EQ(back, (std::vector<std::string>{"right pane", "divider", "left pane", "export", "cancel", "dark", "fit",
                                              "zoom in", "zoom out", "follow", "save", "open"}));
}

}  // namespace
}  // namespace ui_toolkit
