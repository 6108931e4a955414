/*
 * Checks how raw events become the input state of a frame and how a context hands that state to
 * the code it runs. Each state is built by next_frame from the one before it, so a test that spans
 * frames chains the calls. The modifier rules are tested alone first and then seen at work when
 * keys are consumed. The last test goes through a whole context, with a frame that takes two
 * passes.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "ui-toolkit/input.hpp"

namespace ui_toolkit {
namespace {

constexpr Modifiers none{};
// The flags stand in the order alt, ctrl, shift, command. This one sets the command flag as well,
// which lets a command_only pattern match a Ctrl event below.
constexpr Modifiers ctrl{false, true, false, true};
constexpr Modifiers shift{false, false, true, false};
constexpr Modifiers ctrl_shift{false, true, true, true};
constexpr Modifiers alt{true, false, false, false};
constexpr Modifiers command_only{false, false, false, true};

TEST(ModifierMatch, LogicalRules) {
    struct Case {
        Modifiers pattern, event;
        bool match;
    } cases[] = {
        {none, none, true},         {none, shift, true},  // Shift ignored when not asked
        {none, alt, true},          {none, ctrl, false},  // Ctrl or Command never ignored
        {command_only, ctrl, true}, {command_only, ctrl_shift, true},
        {command_only, none, false}, {ctrl, ctrl, true},
        {shift, none, false},       {alt, alt, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.pattern.matches_logically(c.event), c.match);
}

TEST(InputState, ConsumeRemovesEveryMatchingPressAndNothingElse) {
    RawInput raw;
    raw.events.push_back(KeyEvent{Key::enter, true, false, none});
    raw.events.push_back(KeyEvent{Key::enter, true, true, shift});
    raw.events.push_back(KeyEvent{Key::enter, true, false, ctrl});
    raw.events.push_back(KeyEvent{Key::enter, false, false, none});
    InputState in = InputState{}.next_frame(raw, 6);
    // A pattern without modifiers ignores Shift but not Ctrl, so this one call takes both the
    // plain and the Shift press, and four events become two.
    EXPECT_TRUE(in.consume_key(none, Key::enter));
    EXPECT_EQ(in.events().size(), 2u);  // Ctrl+Enter and the release stay
    EXPECT_FALSE(in.consume_key(none, Key::enter));
    EXPECT_EQ(in.count_pressed(Key::enter), 1u);
}

TEST(InputState, PointerTravelAndPressOriginCarryAcrossFrames) {
    RawInput a;
    a.time = 1;
    a.events.push_back(PointerMovedEvent{{10, 10}});
    a.events.push_back(PointerButtonEvent{{10, 10}, PointerButton::primary, true, {}});
    InputState f1 = InputState{}.next_frame(a, 6);
    EXPECT_TRUE(f1.pointer().is_down(PointerButton::primary));
    RawInput b;
    b.time = 1.1;
    b.events.push_back(PointerMovedEvent{{30, 10}});
    b.events.push_back(PointerMovedEvent{{12, 10}});
    b.events.push_back(PointerButtonEvent{{12, 10}, PointerButton::primary, false, {}});
    InputState f2 = f1.next_frame(b, 6);
    EXPECT_EQ(*f2.pointer().press_origin, (Vec2{10, 10}));
    // The pointer went from x 10 to 30 and back to 12. Travel keeps the farthest distance from the
    // press, 20, while the delta further down is the net move since the last frame, 2.
    EXPECT_FLOAT_EQ(f2.pointer().max_travel, 20);
    EXPECT_FALSE(f2.pointer().is_down(PointerButton::primary));
    EXPECT_EQ(f2.pointer_delta(), (Vec2{2, 0}));
    EXPECT_TRUE(f2.pointer_released_this_pass(PointerButton::primary));
    EXPECT_FALSE(f2.pointer_pressed_this_pass(PointerButton::primary));
}

}  // namespace
}  // namespace ui_toolkit

namespace ui_toolkit {
namespace {

// Paste arrives as its own event; the caret rectangle of a text field reaches the shell
// (for the input method's candidate window) only from the pass that is shown.
TEST(TextInput, PasteEventsAndTheImeCaretOfTheShownPass) {
    Context ctx(testing::no_system_fonts());
    std::vector<Event> events;
    events.push_back(KeyEvent{Key::v, true, false, Modifiers::ctrl_key()});
    events.push_back(PasteEvent{"E A D G"});
    events.push_back(TextEvent{"x"});
    std::string pasted, typed;
    const Rect caret{{120, 40}, {121.5f, 58}};
    const auto out = ctx.run(testing::at(0, std::move(events)), [&](Context& c) {
        c.input([&](InputState& in) {
            pasted = in.pasted_text();
            typed = in.typed_text();
        });
        // The first pass asks to be discarded, so another pass runs, and its caret has to replace
        // this small rectangle in the output.
        if (c.pass_in_frame() == 0) {
            c.set_ime_cursor_rect({{0, 0}, {1, 1}});
            c.request_discard("measure");
        } else {
            c.set_ime_cursor_rect(caret);
        }
    });
    EXPECT_EQ(pasted, "E A D G");
    EXPECT_EQ(typed, "x");
    ASSERT_TRUE(out.ime_cursor_rect);
    EXPECT_EQ(out.ime_cursor_rect->min.x, 120);
    EXPECT_EQ(out.ime_cursor_rect->max.y, 58);
    // A frame that sets no caret reports none: the rectangle of the frame before is not carried
    // over.
    EXPECT_FALSE(ctx.run(testing::at(1), [](Context&) {}).ime_cursor_rect);
}

}  // namespace
}  // namespace ui_toolkit
