/*
 * Runs the input query functions against scripted events and checks both their answers and what
 * they leave behind. Most tests build an event list, feed it to one pass and ask inside that pass,
 * since a consumed press is gone for later queries of the same pass. The with_events helper covers
 * the case of one query on a new context; tests that call several queries in a row, or need state
 * from an earlier frame, keep their own context.
 */
#include <gtest/gtest.h>

#include "kit_harness.hpp"
#include "zelo-kit/input/queries.hpp"

namespace zelo_kit::input {
namespace {

using namespace zelo_kit::testing;

// Runs the query against one pass holding the events.
template <class Q>
auto with_events(std::vector<Event> events, Q&& query) {
    Context ctx(bare());
    // The result type follows the query's return type, which has to be default-constructible and
    // assignable. The context is destroyed on return, so a result must not point into it.
    decltype(query(ctx)) result{};
    in_pass(ctx, 1, std::move(events), [&](Context& c) { result = query(c); });
    return result;
}

// An extra Shift is tolerated and a Ctrl is not: Shift+Enter counts as Enter, Ctrl+Enter does not.
// Save needs its modifier, so a bare S stays unconsumed.
TEST(KeyQueries, ConsumptionFollowsTheLogicalModifierMatch) {
    struct Case {
        const char* what;
        Event event;
        bool (*query)(Context&);
        bool consumed;
    };
    const Case cases[] = {
        {"Enter", press(Key::enter), consume_enter_key, true},
        {"Shift+Enter", press(Key::enter, shift), consume_enter_key, true},
        {"Ctrl+Enter", press(Key::enter, ctrl), consume_enter_key, false},
        {"Ctrl+S", press(Key::s, ctrl), consume_save_shortcut, true},
        {"Ctrl+Shift+S", press(Key::s, {false, true, true, true}), consume_save_shortcut, true},
        {"S", press(Key::s), consume_save_shortcut, false},
    };
    for (const Case& c : cases) {
        std::vector<Event> events;
        events.push_back(c.event);
        EXPECT_EQ(with_events(std::move(events), c.query), c.consumed) << c.what;
    }
}

// Several presses in one pass (a context that does not hand them out one per frame).
ContextOptions batched() {
    ContextOptions o = bare();
    // With the limit on, the second press would wait for a later frame, and the tests below could
    // not see two presses compete in one pass.
    o.one_key_press_per_frame = false;
    return o;
}

// The order of the calls is the test: each consuming call changes what the next one finds, while
// two reads in a row give the same answer.
TEST(KeyQueries, ConsumedPressesAreGoneForTheRestOfThePass) {
    Context ctx(batched());
    std::vector<Event> events;
    events.push_back(press(Key::enter));
    events.push_back(press(Key::enter));
    events.push_back(press(Key::escape, shift));
    in_pass(ctx, 1, std::move(events), [](Context& c) {
        EXPECT_TRUE(consume_enter_key(c));  // both presses
        EXPECT_FALSE(consume_enter_key(c));
        EXPECT_TRUE(escape_pressed(c));  // reads only, any modifiers
        EXPECT_TRUE(escape_pressed(c));
        EXPECT_TRUE(consume_plain_key(c, Key::escape));  // Shift is ignored
        EXPECT_FALSE(escape_pressed(c));
    });
}

TEST(KeyQueries, VerticalArrowPrefersDownAndLeavesUp) {
    Context ctx(batched());
    std::vector<Event> events;
    events.push_back(press(Key::up));
    events.push_back(press(Key::down));
    // Up arrives first, yet the first call returns 1 for Down. One call takes one direction, so Up
    // is still there for the second call as -1, and the third finds nothing.
    in_pass(ctx, 1, std::move(events), [](Context& c) {
        EXPECT_EQ(consume_vertical_arrow(c), 1);
        EXPECT_EQ(consume_vertical_arrow(c), -1);
        EXPECT_EQ(consume_vertical_arrow(c), std::nullopt);
    });
}

TEST(KeyQueries, SwallowAndTheFirstPressOrTab) {
    Context ctx(bare());
    std::vector<Event> events;
    events.push_back(press(Key::space));
    events.push_back(press(Key::enter));
    in_pass(ctx, 1, std::move(events), [](Context& c) {
        // Space does not count for this query. Tab does, even with Shift, and so does a pointer
        // press, even of the secondary button, as the two lists below show.
        EXPECT_FALSE(press_or_tab_this_pass(c));
        swallow_space_and_enter(c);
        EXPECT_FALSE(consume_plain_key(c, Key::space));
        EXPECT_FALSE(consume_enter_key(c));
    });
    std::vector<Event> tab;
    tab.push_back(press(Key::tab, shift));
    EXPECT_TRUE(with_events(std::move(tab), press_or_tab_this_pass));
    std::vector<Event> click;
    click.push_back(PointerButtonEvent{{1, 1}, PointerButton::secondary, true, {}});
    EXPECT_TRUE(with_events(std::move(click), press_or_tab_this_pass));
}

TEST(ImeQuery, ComposingFollowsTheEventsOfThePass) {
    struct Case {
        std::vector<ImeEvent> events;
        bool start, composing, seen;
    };
    // Without events the old state stays and seen remains false. Text in a preedit starts
    // composing; a commit, an empty preedit or disabled ends it. Events apply in order, so a
    // preedit followed by a commit in the same pass ends as not composing.
    const Case cases[] = {
        {{}, true, true, false},
        {{{ImeEvent::Kind::preedit, "ni"}}, false, true, true},
        {{{ImeEvent::Kind::preedit, "ni"}, {ImeEvent::Kind::commit, "你"}}, false, false, true},
        {{{ImeEvent::Kind::preedit, ""}}, true, false, true},
        {{{ImeEvent::Kind::disabled, ""}}, true, false, true},
    };
    for (const Case& c : cases) {
        std::vector<Event> events(c.events.begin(), c.events.end());
        Context ctx(bare());
        // composing goes in with the old state and comes out with the new one; seen starts false
        // for each row.
        bool composing = c.start, seen = false;
        in_pass(ctx, 1, std::move(events), [&](Context& cx) { update_ime_composing(cx, composing, seen); });
        EXPECT_EQ(composing, c.composing);
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(PointerQueries, ClickSnapshotSeesPressAndReleasePositions) {
    std::vector<Event> press_only;
    press_only.push_back(PointerButtonEvent{{5, 6}, PointerButton::primary, true, {}});
    const auto s = with_events(std::move(press_only), pointer_click_snapshot);
    EXPECT_TRUE(s.press_seen);
    EXPECT_EQ(s.press_pos, (Vec2{5, 6}));
    EXPECT_FALSE(s.last_was_release);
    // No release followed in this pass, so the button still counts as held.
    EXPECT_TRUE(s.primary_held);
    EXPECT_FALSE(s.cancel);

    std::vector<Event> both;
    both.push_back(PointerButtonEvent{{5, 6}, PointerButton::primary, true, {}});
    both.push_back(PointerButtonEvent{{7, 8}, PointerButton::primary, false, {}});
    // Escape cancels even with Ctrl down, and the release position is still reported beside it.
    both.push_back(press(Key::escape, ctrl));
    const auto t = with_events(std::move(both), pointer_click_snapshot);
    EXPECT_EQ(t.release_pos, (Vec2{7, 8}));
    EXPECT_TRUE(t.last_was_release);
    EXPECT_FALSE(t.primary_held);
    EXPECT_TRUE(t.cancel);

    std::vector<Event> unfocused;
    // Losing the window focus cancels too, with no key or pointer event.
    unfocused.push_back(WindowFocusEvent{false});
    EXPECT_TRUE(with_events(std::move(unfocused), pointer_click_snapshot).cancel);
}

TEST(PointerQueries, SplitSnapshotTakesTheLastRelease) {
    std::vector<Event> e;
    // The first release has no press before it, and the later one at {3, 3} replaces its position.
    // primary_pressed stays true after the final release because it tells of a press during the
    // pass, while primary_held tells the state at its end.
    e.push_back(PointerButtonEvent{{1, 1}, PointerButton::primary, false, {}});
    e.push_back(PointerButtonEvent{{2, 2}, PointerButton::primary, true, {}});
    e.push_back(PointerButtonEvent{{3, 3}, PointerButton::primary, false, {}});
    const auto s = with_events(std::move(e), split_pointer_snapshot);
    EXPECT_EQ(s.release_pos, (Vec2{3, 3}));
    EXPECT_TRUE(s.primary_pressed);
    EXPECT_FALSE(s.primary_held);
    EXPECT_TRUE(s.window_focused);
}

TEST(WindowQueries, FlagsNotYetReportedReadFalse) {
    Context ctx(bare());
    in_pass(ctx, 1, {}, [](Context& c) {
        const auto f = viewport_window_flags(c);
        EXPECT_FALSE(f.maximized);
        EXPECT_FALSE(f.fullscreen);
    });
    // The flag is set on a hand-built RawInput, with a time after the first pass, and both queries
    // must then read the same value.
    RawInput raw;
    raw.time = 2;
    raw.maximized = true;
    ctx.run(std::move(raw), [](Context& c) {
        EXPECT_TRUE(viewport_window_flags(c).maximized);
        EXPECT_TRUE(window_resize_input(c).maximized);
    });
}

TEST(FocusQueries, LastFrameFocusAndSegments) {
    Context ctx(bare());
    const Id a = Id::from_name("a");
    in_pass(ctx, 1, {}, [&](Context& c) {
        // The request counts in the same pass, without waiting for the next frame.
        request_focus(c, a);
        EXPECT_TRUE(has_focus_or_last_frame(c, a));
    });
    in_pass(ctx, 2, {}, [&](Context& c) {
        c.surrender_focus(a);
        EXPECT_TRUE(has_focus_or_last_frame(c, a));  // nothing focused: last frame's counts
        // The focus lands on an id derived from the control and the segment number. Now that
        // something else has the focus, last frame's focus no longer counts for a.
        focus_segment(c, Id::from_name("seg-control"), 2);
        EXPECT_EQ(c.focused(), segment_id(Id::from_name("seg-control"), 2));
        EXPECT_FALSE(has_focus_or_last_frame(c, a));
    });
}

}  // namespace
}  // namespace zelo_kit::input
