#pragma once

#include <optional>

#include "ui-toolkit/context.hpp"

// Small queries on the input of the current pass and the focus state; each is one access to
// the context. The consuming ones remove matched presses, so later widgets and the toolkit's
// focus navigation do not see them in this pass.
namespace zelo_kit::input {

using ui_toolkit::Context;
using ui_toolkit::Id;
using ui_toolkit::Key;
using ui_toolkit::PointerButton;
using ui_toolkit::Vec2;

bool consume_enter_key(Context& ctx);        // Enter, no modifiers (Shift ignored)
bool consume_save_shortcut(Context& ctx);    // Command+S
bool consume_plain_key(Context& ctx, Key key);
// +1 when a Down press was removed, else -1 when an Up press was; Up is left when Down was found.
std::optional<int> consume_vertical_arrow(Context& ctx);
void swallow_space_and_enter(Context& ctx);
bool escape_pressed(Context& ctx);           // reads only, any modifiers
bool press_or_tab_this_pass(Context& ctx);   // first pointer press or Tab press
// Walks the input-method events of the pass: seen is set by any, composing follows them.
void update_ime_composing(Context& ctx, bool& composing, bool& seen);

bool pointer_button_down(Context& ctx, PointerButton button);
std::optional<Vec2> pointer_interact_position(Context& ctx);
std::optional<Vec2> pointer_press_origin(Context& ctx);
float max_click_distance(Context& ctx);

struct PressRelease {
    bool primary_pressed = false;
    bool primary_released = false;
    std::optional<Vec2> interact;
};
PressRelease pointer_press_release(Context& ctx);

struct ClickSnapshot {
    bool press_seen = false;
    std::optional<Vec2> press_pos;
    bool last_was_release = false;
    std::optional<Vec2> release_pos;
    bool primary_held = false;
    bool cancel = false;  // an Escape press is still in the input, or the window lost focus
};
ClickSnapshot pointer_click_snapshot(Context& ctx);

struct SplitSnapshot {
    bool window_focused = false;
    bool primary_pressed = false;
    bool primary_held = false;
    std::optional<Vec2> release_pos;
};
SplitSnapshot split_pointer_snapshot(Context& ctx);

struct WindowFlags {
    bool maximized = false;
    bool fullscreen = false;
};
struct ResizeInput {
    std::optional<Vec2> latest;
    bool maximized = false;
    bool fullscreen = false;
    bool primary_pressed = false;
};
ResizeInput window_resize_input(Context& ctx);
WindowFlags viewport_window_flags(Context& ctx);

void request_focus(Context& ctx, Id id);
void request_widget_focus(Context& ctx, Id id);
// The segment id: control.with("seg").with(index).
Id segment_id(Id control, std::uint64_t index);
void focus_segment(Context& ctx, Id control, std::uint64_t index);
bool has_focus_or_last_frame(Context& ctx, Id id);
void keep_arrows_and_escape_on_focus(Context& ctx, Id id);
void keep_horizontal_arrows_on_focus(Context& ctx, Id id);

}  // namespace zelo_kit::input
