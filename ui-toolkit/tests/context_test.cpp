/*
 * Runs the Context headless, frame by frame, with made-up input and checks passes, repaint
 * requests, layers, pointer, focus, accessibility, theme and layout. Each call to run takes the
 * input for one moment and a callback that builds the widgets; the tests then read the Response
 * objects or the FrameOutput. The context keeps focus and memory between frames, so the order of
 * the frames and their rising times matter. Two harnesses hold a context along with the latest
 * responses. Many checks run one more frame after an input, because its effect is read from the
 * responses of the next frame.
 */
#include <gtest/gtest.h>

#include <optional>

#include "harness.hpp"
#include "ui-toolkit/layout.hpp"

namespace ui_toolkit {
namespace {

using testing::at;
using testing::click;
using testing::key;

TEST(Passes, ADiscardedPassRunsAgainAndKeepsOnlyItsMemory) {
    Context ctx(testing::no_system_fonts());
    const Id id = Id::from_name("latch");
    int runs = 0;
    const FrameOutput out = ctx.run(at(0), [&](Context& c) {
        ++runs;
        // Painted in both passes, so the shape count below shows whether the shapes of the
        // discarded pass were dropped.
        Painter(c, {Order::middle, id}, Rect::everything()).rect_filled({{0, 0}, {10, 10}}, {}, Color32::white());
        // Starts from 0 and adds one per pass. Memory is not rolled back on a discard, so code
        // that writes it must expect to run more than once in a frame.
        c.memory_write([&](Memory& m) { m.update<int>(id, 0, [](int& v) { ++v; }); });
        // Only the first pass asks. The answer is true because another pass is still allowed.
        if (c.pass_in_frame() == 0) {
            EXPECT_TRUE(c.request_discard("align menu row widths"));
        }
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(out.passes, 2);
    EXPECT_EQ(out.discard_reasons, std::vector<std::string>{"align menu row widths"});
    ASSERT_EQ(out.layers.size(), 1u);
    EXPECT_EQ(out.layers[0].shapes.size(), 1u);  // the discarded pass's shape is gone
    EXPECT_EQ(ctx.memory_get<int>(id), 2);       // both passes wrote
    // Passes and frames are counted apart: one frame with a discard moves the pass number by two
    // and the frame number by one.
    EXPECT_EQ(ctx.pass_nr(), 2u);
    EXPECT_EQ(ctx.frame_nr(), 1u);
}

TEST(Passes, NoDiscardBeyondTheLastAllowedPassButARepaint) {
    Context ctx(testing::no_system_fonts());
    int runs = 0;
    bool last_answer = true;
    const FrameOutput out = ctx.run(at(0), [&](Context& c) {
        ++runs;
        // Asks in each pass, and the variable keeps the answer of the last one. The second pass is
        // told no, so a widget can tell that what it draws now will be shown.
        last_answer = c.request_discard("again");
    });
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(last_answer);
    // A refused discard becomes a repaint with no delay, so the correction still comes, one frame
    // later.
    EXPECT_EQ(out.repaint_after, 0.0);
}

TEST(Repaint, IdleFramesAskForNothingAndDelaysAreKept) {
    Context ctx(testing::no_system_fonts());
    EXPECT_FALSE(ctx.run(at(0), [](Context&) {}).repaint_after);
    const auto later = ctx.run(at(1), [](Context& c) {
        c.request_repaint_after(0.5);
        // The shorter of the two delays wins, so a later request cannot push back an earlier
        // deadline nor be lost behind a longer one.
        c.request_repaint_after(0.016);
    });
    ASSERT_TRUE(later.repaint_after);
    EXPECT_NEAR(*later.repaint_after, 0.016, 1e-9);
    EXPECT_FALSE(ctx.run(at(2), [](Context&) {}).repaint_after);  // the deadline passed
}

// Two buttons; a popup area over the right half of the first one.
struct PopupHarness {
    Context ctx{testing::no_system_fonts()};
    // Refreshed from inside the frame. `popup_button` keeps its last response while the popup is
    // hidden.
    Response under, popup_button;
    bool show_popup = true;
    void frame(double t, std::vector<Event> e = {}) {
        ctx.run(at(t, std::move(e)), [&](Context& c) {
            Ui root(c, {Order::background, Id::from_name("root")}, Id::from_name("root"), {{0, 0}, {800, 600}},
                    Rect::everything());
            // Spans x 0 to 200. The popup starts at x 100, so the right half is covered and the
            // left half stays free.
            under = root.allocate_rect({{0, 0}, {200, 50}}, Sense::clicks(), Id::from_name("under"));
            if (!show_popup) return;
            Area a;
            a.id = Id::from_name("popup");
            a.order = Order::foreground;
            a.pos = {100, 0};
            // Covers x 100 to 300 and y 0 to 100 in the foreground, above the background layer of
            // the root. Its button lies at y 60 to 90, below the covered button.
            a.size = Vec2{200, 100};
            a.show(c, [&](Ui& ui) { popup_button = ui.allocate_rect({{110, 60}, {190, 90}}, Sense::clicks(), Id::from_name("in")); });
        });
    }
};

TEST(Layers, APopupIsolatesClicksFromWhatLiesUnderIt) {
    PopupHarness h;
    // A frame without input puts both buttons in place before the first click arrives.
    h.frame(0);
    h.frame(0.1, click({150, 20}));  // covered half
    EXPECT_FALSE(h.under.clicked());
    EXPECT_FALSE(h.under.hovered);
    // `contains_pointer` is about geometry alone and stays true under the popup, while `hovered`
    // also asks that nothing lies on top.
    EXPECT_TRUE(h.under.contains_pointer);
    h.frame(0.2, click({50, 20}));  // uncovered half
    EXPECT_TRUE(h.under.clicked());
    h.frame(0.3, click({150, 70}));
    EXPECT_TRUE(h.popup_button.clicked());
    EXPECT_FALSE(h.under.clicked());
    h.show_popup = false;
    // One frame without the popup runs before the click, so the same point that was blocked before
    // now reaches the button.
    h.frame(0.4);
    h.frame(0.5, click({150, 20}));
    EXPECT_TRUE(h.under.clicked());
}

TEST(Pointer, TravelBeyondTheClickDistanceIsADragNotAClick) {
    Context ctx(testing::no_system_fonts());
    Response r;
    const auto ui = [&](Context& c) {
        Ui root(c, {Order::middle, Id::from_name("r")}, Id::from_name("r"), {{0, 0}, {800, 600}}, Rect::everything());
        r = root.allocate_rect({{0, 0}, {100, 100}}, Sense::click_and_drag(), Id::from_name("box"));
    };
    ctx.run(at(0), ui);
    std::vector<Event> press;
    // Press, move and release come in separate frames, so each stage can be checked on the
    // response of its own frame.
    press.push_back(PointerMovedEvent{{10, 10}});
    press.push_back(PointerButtonEvent{{10, 10}, PointerButton::primary, true, {}});
    ctx.run(at(0.1, std::move(press)), ui);
    EXPECT_TRUE(r.is_pointer_button_down_on);
    // Focus is taken on the press, not on the release.
    EXPECT_TRUE(r.has_focus);
    EXPECT_TRUE(r.gained_focus);
    std::vector<Event> move;
    move.push_back(PointerMovedEvent{{40, 10}});
    ctx.run(at(0.2, std::move(move)), ui);
    EXPECT_TRUE(r.drag_started);
    // The delta is the travel since the previous frame, from (10, 10) to (40, 10).
    EXPECT_EQ(r.drag_delta, (Vec2{30, 0}));
    std::vector<Event> release;
    release.push_back(PointerButtonEvent{{40, 10}, PointerButton::primary, false, {}});
    ctx.run(at(0.3, std::move(release)), ui);
    EXPECT_TRUE(r.drag_stopped);
    // The release is over the widget, but the 30 points travelled have already made the gesture a
    // drag, so no click is reported.
    EXPECT_FALSE(r.clicked());
    // `gained_focus` holds only for the frame in which focus arrives; the press was two frames
    // ago.
    EXPECT_FALSE(r.gained_focus);
}

// Three focusable widgets in a row (or as many as asked).
struct FocusHarness {
    Context ctx{testing::no_system_fonts()};
    std::vector<Response> r;
    // An optional hook that runs ahead of the widgets in each frame. It can therefore consume a
    // key before they see it, or ask for focus before they are laid out.
    std::function<void(Context&)> before;
    int count = 3;
    float width = 50;
    FrameOutput frame(double t, std::vector<Event> e = {}) {
        return ctx.run(at(t, std::move(e)), [&](Context& c) {
            // The callback can run more than once per frame, so the list is emptied first and
            // index i keeps meaning widget i.
            r.clear();
            if (before) before(c);
            Ui root(c, {Order::middle, Id::from_name("r")}, Id::from_name("r"), {{0, 0}, {800, 600}}, Rect::everything(),
                    Layout::left_to_right());
            // The ids come from the index, so focus stays with the same widget from frame to frame
            // although the Ui is built anew.
            for (int i = 0; i < count; ++i) r.push_back(root.allocate_exact_size({width, 20}, Sense::clicks(), Id::from_name("w").with(i)));
        });
    }
};

// Twenty Tabs and three Spaces in one frame's input: every press is handled, in order, each
// by the widget focused when it comes (the frames it needs follow at once).
TEST(Focus, EveryKeyPressOfABurstIsHandledInOrder) {
    FocusHarness h;
    h.count = 30;
    h.width = 20;
    std::vector<int> activated;
    h.before = [&](Context& c) {
        // The Space goes to whichever widget has focus when the hook runs. Recording the index
        // shows whether the key was handled at its place between the Tabs or only after all of
        // them.
        for (int i = 0; i < 30; ++i)
            if (c.has_focus(Id::from_name("w").with(i)) && c.input([](InputState& in) { return in.consume_key({}, Key::space); }))
                activated.push_back(i);
    };
    h.frame(0);
    std::vector<Event> burst;
    for (int i = 0; i < 20; ++i) {
        for (Event& e : key(Key::tab)) burst.push_back(std::move(e));
        // The first Tab lands on widget 0, so Tab number i lands on widget i. The Spaces after i =
        // 4, 9 and 19 must therefore activate exactly those widgets.
        if (i == 4 || i == 9 || i == 19)
            for (Event& e : key(Key::space)) burst.push_back(std::move(e));
    }
    FrameOutput out = h.frame(0.1, std::move(burst));
    double t = 0.1;
    int frames = 1;
    // Input that could not be handled in one frame is held back, and the context asks for an
    // immediate repaint. The limit of 100 frames makes a context that never drains its input fail
    // the test instead of hanging it.
    while (out.repaint_after == 0.0 && h.ctx.has_held_input() && frames < 100) {
        out = h.frame(t += 0.001);
        ++frames;
    }
    EXPECT_FALSE(h.ctx.has_held_input());
    h.frame(t + 0.01);
    EXPECT_TRUE(h.r[19].has_focus);
    EXPECT_EQ(activated, (std::vector<int>{4, 9, 19}));
}

TEST(Focus, TabMovesInOrderAndWrapsShiftTabGoesBack) {
    FocusHarness h;
    h.frame(0);
    const Modifiers shift{false, false, true, false};
    // Each step is a direction and the widget expected afterwards. The fourth step wraps from the
    // last widget to the first, and the Shift+Tab wraps from the first back to the last.
    const std::pair<bool, int> steps[] = {{false, 0}, {false, 1}, {false, 2}, {false, 0}, {true, 2}};
    double t = 0.1;
    for (const auto& [back, expected] : steps) {
        h.frame(t, key(Key::tab, back ? shift : Modifiers{}));
        h.frame(t + 0.01);
        EXPECT_TRUE(h.r[expected].has_focus) << "expected widget " << expected;
        t += 0.1;
    }
}

// Application shortcuts stand aside only for a widget that edits text: a focused button does
// not take the keyboard, a focused field that claims it does, from its claim on until it loses
// the focus (the claim of the previous frame counts before the field runs again).
TEST(Focus, OnlyAFieldThatClaimsTextInputWantsTheKeyboard) {
    FocusHarness h;
    h.frame(0);
    // x 25 lies in widget 0, which spans 0 to 50; x 75 further down lies in widget 1, past the gap
    // between them.
    h.frame(0.1, testing::click({25, 10}));
    ASSERT_TRUE(h.r[0].has_focus);
    EXPECT_FALSE(h.ctx.wants_keyboard_input());
    h.before = [](Context& c) { c.claim_text_input(Id::from_name("w").with(1)); };  // not focused: no claim
    h.frame(0.2);
    EXPECT_FALSE(h.ctx.wants_keyboard_input());
    h.frame(0.3, testing::click({75, 10}));
    // The claim is made in the hook, ahead of the widgets, so one more frame lets it be made while
    // widget 1 already has focus.
    h.frame(0.4);
    ASSERT_TRUE(h.r[1].has_focus);
    EXPECT_TRUE(h.ctx.wants_keyboard_input());
    // Widget 1 keeps the focus but stops claiming. One frame without a claim is enough to give the
    // keyboard back to shortcuts.
    h.before = nullptr;
    h.frame(0.5);
    EXPECT_FALSE(h.ctx.wants_keyboard_input());
}

// A click focuses without a ring; Tab brings the ring; a click takes it away again; a window
// without keyboard focus shows none.
TEST(Focus, TheRingShowsOnlyForFocusReachedByTheKeyboard) {
    FocusHarness h;
    h.frame(0);
    h.frame(0.1, testing::click({75, 10}));
    EXPECT_TRUE(h.r[1].has_focus);
    EXPECT_FALSE(h.r[1].focus_visible);
    // The context must give the same answer as the flag on the response.
    EXPECT_FALSE(h.ctx.focus_visible(h.r[1].id));
    h.frame(0.2, key(Key::tab));
    h.frame(0.3);
    EXPECT_TRUE(h.r[2].has_focus);
    EXPECT_TRUE(h.r[2].focus_visible);
    EXPECT_TRUE(h.ctx.focus_visible(h.r[2].id));
    std::vector<Event> blur;
    // Losing the window focus hides the ring but keeps the widget focused, so the ring comes back
    // with the window and needs no new key press.
    blur.push_back(WindowFocusEvent{false});
    h.frame(0.4, std::move(blur));
    EXPECT_TRUE(h.r[2].has_focus);
    EXPECT_FALSE(h.r[2].focus_visible);
    std::vector<Event> back;
    back.push_back(WindowFocusEvent{true});
    h.frame(0.5, std::move(back));
    EXPECT_TRUE(h.r[2].focus_visible);
    h.frame(0.6, testing::click({20, 10}));
    EXPECT_TRUE(h.r[0].has_focus);
    EXPECT_FALSE(h.r[0].focus_visible);
}

TEST(Focus, AConsumedTabDoesNotMoveFocusAndEscapeUnfocuses) {
    FocusHarness h;
    h.frame(0);
    // This frame draws none of the widgets. The request has to last until widget 1 appears in the
    // next frame.
    h.ctx.run(at(0.05), [](Context& c) { c.request_focus(Id::from_name("w").with(1)); });
    // Takes the Tab before the widgets run. Without this, focus would go on to widget 2.
    h.before = [](Context& c) { c.input([](InputState& in) { in.consume_key({}, Key::tab); }); };
    h.frame(0.1, key(Key::tab));
    h.frame(0.2);
    EXPECT_TRUE(h.r[1].has_focus);
    h.before = nullptr;
    h.frame(0.3, key(Key::escape));
    h.frame(0.4);
    EXPECT_FALSE(h.r[1].has_focus);
    EXPECT_FALSE(h.r[0].has_focus || h.r[2].has_focus) << "with no home offered, Escape leaves nothing focused";
}

// Escape leaves a widget for the offered home, with its ring shown, so Tab goes on from there
// (not from the window's first stop); a home that is not shown, or does not take focus, is not
// taken.
TEST(Focus, EscapeLeavesAWidgetForTheHomeWhenItIsShown) {
    struct Case {
        const char* what;
        Id home;
        std::optional<int> expected;  // the widget focused after Escape
    };
    const Case cases[] = {
        {"a shown home", Id::from_name("w").with(2), 2},
        {"a home not shown", Id::from_name("gone"), std::nullopt},
    };
    for (const Case& c : cases) {
        FocusHarness h;
        h.frame(0);
        h.ctx.run(at(0.05), [](Context& x) { x.request_focus(Id::from_name("w").with(0)); });
        // The home is offered anew in each frame, including the one in which Escape arrives.
        h.before = [&](Context& x) { x.offer_home_focus(c.home); };
        h.frame(0.1);
        ASSERT_TRUE(h.r[0].has_focus) << c.what;
        h.frame(0.2, key(Key::escape));
        h.frame(0.3);
        // An empty `expected` equals no index, so in that case all three widgets must be without
        // focus.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(h.r[i].has_focus, c.expected == i) << c.what << " widget " << i;
        if (!c.expected) continue;
        EXPECT_TRUE(h.r[*c.expected].focus_visible) << c.what;
        // Going back to widget 1 shows that the home at index 2 is the real starting point for Tab
        // order and not just drawn with a ring.
        h.frame(0.4, key(Key::tab, {false, false, true, false}));
        h.frame(0.5);
        EXPECT_TRUE(h.r[1].has_focus) << "Shift+Tab goes back from the home";
    }
}

TEST(Focus, ALockFilterKeepsArrowsOnlyOnceFocusWasHeldLastFrame) {
    FocusHarness h;
    h.frame(0);
    const Id mid = Id::from_name("w").with(1);
    // Focus arrives in this frame: the filter does not hold yet, Right moves on.
    h.before = [&](Context& c) {
        c.request_focus(mid);
        c.set_focus_lock_filter(mid, {true, true, true});
    };
    h.frame(0.1, key(Key::right));
    h.before = nullptr;
    h.frame(0.2);
    EXPECT_TRUE(h.r[2].has_focus);
    h.before = [&](Context& c) { c.request_focus(mid); };
    // Focus is given in a frame of its own, so that it counts as held when the filter is set in
    // the next one.
    h.frame(0.3);
    // The hook stays in place for the next three frames and sets the filter again in each, which
    // is how the Escape below is kept as well.
    h.before = [&](Context& c) { c.set_focus_lock_filter(mid, {true, true, true}); };
    h.frame(0.4, key(Key::right));  // held since the last frame: the widget keeps Right
    h.frame(0.5);
    EXPECT_TRUE(h.r[1].has_focus);
    h.frame(0.6, key(Key::escape));  // and Escape
    EXPECT_TRUE(h.r[1].has_focus);
    h.before = nullptr;
    h.frame(0.7, key(Key::tab));  // Tab always moves
    h.frame(0.8);
    EXPECT_TRUE(h.r[2].has_focus);
}

TEST(Access, NothingIsBuiltWhileAccessibilityIsOff) {
    Context ctx(testing::no_system_fonts());
    bool ran = false;
    // While accessibility is off, `access_node` returns false without calling the function, so
    // widgets pay nothing for filling in nodes.
    const auto out = ctx.run(at(0), [&](Context& c) { EXPECT_FALSE(c.access_node(Id::from_name("x"), [&](AccessNode&) { ran = true; })); });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(out.access.nodes.empty());
    ctx.set_accessibility(true);
    // The title becomes the label of the root node, which is checked below.
    ctx.set_window_title("Murrel Quindle");
    const auto on = ctx.run(at(1), [&](Context& c) {
        show_root(c, [&](Ui& ui) {
            const Response b = ui.allocate_exact_size({10, 10}, Sense::clicks(), Id::from_name("b"));
            c.access_node(b.id, [](AccessNode& n) {
                n.kind = AccessKind::check_box;
                n.label = "Loop";
                n.selected = true;
            });
            ui.allocate_exact_size({10, 10}, Sense::clicks(), Id::from_name("silent"));  // reports nothing
        });
    });
    const AccessNode* node = on.access.find(Id::from_name("b"));
    ASSERT_NE(node, nullptr);
    // The node gives no parent itself; it is filed under the root that `show_root` opened.
    EXPECT_EQ(node->parent, Id::from_name("ui-toolkit-root"));
    EXPECT_FALSE(on.access.find(Id::from_name("silent")));
    const AccessNode* window = on.access.find(Id::from_name("ui-toolkit-root"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->label, "Murrel Quindle");
    const std::string json = on.access.to_json();
    EXPECT_NE(json.find("\"children\""), std::string::npos);
    // The JSON names the value after the kind: for a check box it is written as "checked", and
    // "selected" must not appear beside it.
    EXPECT_NE(json.find("\"checked\": true"), std::string::npos);
    EXPECT_EQ(json.find("\"selected\""), std::string::npos);
}

TEST(Theme, PreferenceThenSystemThenFallback) {
    Context ctx(testing::no_system_fonts());
    EXPECT_EQ(ctx.theme(), Theme::light);
    ctx.set_system_theme(Theme::dark);
    EXPECT_EQ(ctx.theme(), Theme::dark);
    EXPECT_TRUE(ctx.style()->dark);
    // The explicit preference wins over the dark system theme that is still set.
    ctx.set_theme_preference(ThemePreference::light);
    EXPECT_EQ(ctx.theme(), Theme::light);
    // Back to following the system, but the system theme is now unknown, so the fallback decides.
    ctx.set_theme_preference(ThemePreference::system);
    ctx.set_system_theme(std::nullopt);
    ctx.set_fallback_theme(Theme::dark);
    EXPECT_EQ(ctx.theme(), Theme::dark);
    // Holds on to the old style across the update. Code that keeps a style during a frame must not
    // see it change, so the old one still has its spacing of (8, 4).
    const auto before = ctx.style_of(Theme::light);
    ctx.update_style(Theme::light, [](Style& s) { s.item_spacing = {1, 1}; });
    EXPECT_NE(before.get(), ctx.style_of(Theme::light).get());  // copied, not changed in place
    EXPECT_EQ(before->item_spacing, (Vec2{8, 4}));
}

TEST(Layout, DirectionsAndSpacing) {
    Context ctx(testing::no_system_fonts());
    ctx.run(at(0), [](Context& c) {
        Ui col(c, {Order::middle, Id::from_name("c")}, Id::from_name("c"), {{0, 0}, {100, 100}}, Rect::everything());
        col.set_spacing({5, 5});
        EXPECT_EQ(col.allocate_space({10, 10}), (Rect{{0, 0}, {10, 10}}));
        // The second box starts at 10 + 5 = 15, below the first one and the vertical spacing.
        EXPECT_EQ(col.allocate_space({10, 10}), (Rect{{0, 15}, {10, 25}}));
        Ui rtl = col.child({{0, 0}, {100, 20}}, Layout::right_to_left(Align::center));
        rtl.set_spacing({4, 0});
        // Placed from the right edge, 100 - 10 = 90, and centred in the height of 20, (20 - 10) /
        // 2 = 5. The next box ends at 90 - 4 = 86 and so starts at 76.
        EXPECT_EQ(rtl.allocate_space({10, 10}), (Rect{{90, 5}, {100, 15}}));
        EXPECT_EQ(rtl.allocate_space({10, 10}), (Rect{{76, 5}, {86, 15}}));
        // Tags pass down to children created afterwards and do not reach the parent.
        rtl.add_tag("menu");
        Ui inner = rtl.child({{0, 0}, {50, 20}}, Layout::top_down());
        EXPECT_TRUE(inner.has_tag("menu"));
        EXPECT_FALSE(col.has_tag("menu"));
    });
}

}  // namespace
}  // namespace ui_toolkit
