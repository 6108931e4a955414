/*
 * Answers the kit's questions about input, pointer and focus, one small function per question.
 * Most hand a lambda to Context::input and return what it finds, so each reading of the pass
 * happens inside a single call. The consume and swallow functions take key presses out of the
 * input, so the order in which widgets call them decides who gets a key; the snapshot functions
 * only read. Nothing is remembered here between passes: flags that must last, such as the
 * composing state, belong to the caller.
 */
#include "zelo-kit/input/queries.hpp"

#include <ranges>
#include <variant>

namespace zelo_kit::input {

using ui_toolkit::Event;
using ui_toolkit::ImeEvent;
using ui_toolkit::InputState;
using ui_toolkit::KeyEvent;
using ui_toolkit::Modifiers;
using ui_toolkit::PointerButtonEvent;

bool consume_enter_key(Context& ctx) {
    return ctx.input([](InputState& in) { return in.consume_key(Modifiers::none(), Key::enter); });
}

bool consume_save_shortcut(Context& ctx) {
    return ctx.input([](InputState& in) { return in.consume_key(Modifiers::command_key(), Key::s); });
}

bool consume_plain_key(Context& ctx, Key key) {
    return ctx.input([&](InputState& in) { return in.consume_key(Modifiers::none(), key); });
}

// Down is tried first and returns at once. If both arrows were pressed in one pass the result is
// 1, and the Up press stays in the input for a later call.
std::optional<int> consume_vertical_arrow(Context& ctx) {
    return ctx.input([](InputState& in) -> std::optional<int> {
        if (in.consume_key(Modifiers::none(), Key::down)) return 1;
        if (in.consume_key(Modifiers::none(), Key::up)) return -1;
        return std::nullopt;
    });
}

void swallow_space_and_enter(Context& ctx) {
    ctx.input([](InputState& in) {
        // Two separate calls with their results dropped: joining them with || would leave Enter in
        // place whenever Space was found.
        in.consume_key(Modifiers::none(), Key::space);
        in.consume_key(Modifiers::none(), Key::enter);
    });
}

bool escape_pressed(Context& ctx) {
    // Counts without consuming, so the same Escape can still close or cancel something elsewhere.
    return ctx.input([](InputState& in) { return in.count_pressed(Key::escape) > 0; });
}

bool press_or_tab_this_pass(Context& ctx) {
    return ctx.input([](InputState& in) {
        // Walks the raw events and consumes nothing. Neither the button nor the modifiers are
        // checked, so a secondary click and Shift+Tab count as well.
        for (const Event& e : in.events()) {
            if (const auto* b = std::get_if<PointerButtonEvent>(&e); b && b->pressed) return true;
            if (const auto* k = std::get_if<KeyEvent>(&e); k && k->pressed && k->key == Key::tab) return true;
        }
        return false;
    });
}

// Writes to its arguments only when an IME event arrived. On a pass without one, composing keeps
// its earlier value, and seen is never reset here, so the caller has to clear it.
void update_ime_composing(Context& ctx, bool& composing, bool& seen) {
    ctx.input([&](InputState& in) {
        for (const Event& e : in.events()) {
            const auto* ime = std::get_if<ImeEvent>(&e);
            if (!ime) continue;
            seen = true;
            // The last IME event of the pass wins: a preedit with text followed by a commit leaves
            // composing false. A preedit with empty text also ends the composition.
            composing = ime->kind == ImeEvent::Kind::preedit && !ime->text.empty();
        }
    });
}

bool pointer_button_down(Context& ctx, PointerButton button) {
    return ctx.input([&](InputState& in) { return in.pointer().is_down(button); });
}

std::optional<Vec2> pointer_interact_position(Context& ctx) {
    return ctx.input([](InputState& in) { return in.pointer().interact; });
}

std::optional<Vec2> pointer_press_origin(Context& ctx) {
    return ctx.input([](InputState& in) { return in.pointer().press_origin; });
}

float max_click_distance(Context& ctx) { return ctx.max_click_distance(); }

PressRelease pointer_press_release(Context& ctx) {
    return ctx.input([](InputState& in) {
        // The position is where the pointer is now, not where the press or release took place;
        // pointer_click_snapshot gives those places.
        return PressRelease{in.pointer_pressed_this_pass(PointerButton::primary),
                            in.pointer_released_this_pass(PointerButton::primary), in.pointer().interact};
    });
}

ClickSnapshot pointer_click_snapshot(Context& ctx) {
    return ctx.input([](InputState& in) {
        ClickSnapshot s;
        for (const PointerButtonEvent& e : in.pointer_button_events()) {
            if (e.button != PointerButton::primary) continue;
            if (e.pressed) {
                s.press_seen = true;
                s.press_pos = e.pos;
            } else {
                s.release_pos = e.pos;
            }
            // Overwritten by each primary event, so it tells how the pass ended. Release then
            // press in one pass gives false, although release_pos is set.
            s.last_was_release = !e.pressed;
        }
        s.primary_held = in.pointer().is_down(PointerButton::primary);
        // Losing the window focus cancels a click just as Escape does.
        s.cancel = in.count_pressed(Key::escape) > 0 || !in.window_focused();
        return s;
    });
}

SplitSnapshot split_pointer_snapshot(Context& ctx) {
    return ctx.input([](InputState& in) {
        SplitSnapshot s;
        s.window_focused = in.window_focused();
        s.primary_pressed = in.pointer_pressed_this_pass(PointerButton::primary);
        s.primary_held = in.pointer().is_down(PointerButton::primary);
        // Goes from newest to oldest, so the latest primary release supplies the position. Without
        // one, release_pos keeps its initial value.
        for (const PointerButtonEvent& e : std::views::reverse(in.pointer_button_events()))
            if (e.button == PointerButton::primary && !e.pressed) {
                s.release_pos = e.pos;
                break;
            }
        return s;
    });
}

ResizeInput window_resize_input(Context& ctx) {
    const auto view = ctx.viewport();
    // The window flags and the pointer come from two places of the context; both are read in
    // the same pass and neither changes within it.
    return ctx.input([&](InputState& in) {
        return ResizeInput{in.pointer().latest, view.maximized.value_or(false), view.fullscreen.value_or(false),
                           in.pointer_pressed_this_pass(PointerButton::primary)};
    });
}

// A flag the viewport does not report counts as false, the same reading window_resize_input uses.
WindowFlags viewport_window_flags(Context& ctx) {
    const auto view = ctx.viewport();
    return {view.maximized.value_or(false), view.fullscreen.value_or(false)};
}

void request_focus(Context& ctx, Id id) { ctx.request_focus(id); }

void request_widget_focus(Context& ctx, Id id) { ctx.request_focus_cancelling_move(id); }

// The one place where a segment's id is derived. focus_segment depends on it, so a changed salt or
// order would send the focus to an id no segment has.
Id segment_id(Id control, std::uint64_t index) { return control.with("seg").with(index); }

void focus_segment(Context& ctx, Id control, std::uint64_t index) {
    ctx.request_focus_cancelling_move(segment_id(control, index));
}

bool has_focus_or_last_frame(Context& ctx, Id id) {
    const auto f = ctx.focus_state();
    if (f.focused == id) return true;
    // The previous frame counts only while nothing is focused. If the focus has already gone to
    // another widget, the former owner gets false.
    return f.focused.is_null() && f.previous_frame == id;
}

void keep_arrows_and_escape_on_focus(Context& ctx, Id id) {
    ctx.set_focus_lock_filter(id, {true, true, true});
}

void keep_horizontal_arrows_on_focus(Context& ctx, Id id) {
    ctx.set_focus_lock_filter(id, {true, false, false});
}

}  // namespace zelo_kit::input
