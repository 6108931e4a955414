#pragma once

#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/response.hpp"

// Keyboard activation shared by the kit's controls: Space or Enter on the focused control
// is its click, and the press is then taken out of the frame so nothing else acts on it.
namespace zelo_kit::components {

// Marks the response clicked by the primary button when the control is enabled, holds
// keyboard focus while the window has it, and a Space or Enter press without Ctrl/Command
// is in the pass's input. The press stays in the input (consume_activation_keys removes it).
void apply_keyboard_click(ui_toolkit::Context& ctx, ui_toolkit::Response& response);

// When the window has keyboard focus, the response's widget holds it and the response was
// clicked in this frame, removes this frame's Space and Enter presses without Ctrl/Command.
void consume_activation_keys(ui_toolkit::Ui& ui, const ui_toolkit::Response& response);

// Keyboard focus drawn: the window has focus and the widget holds it.
bool focus_visible(ui_toolkit::Context& ctx, const ui_toolkit::Response& response);

}  // namespace zelo_kit::components
