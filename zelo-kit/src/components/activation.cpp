/*
 * Lets a focused widget be clicked from the keyboard. apply_keyboard_click marks the response
 * clicked on a Space or Enter press, and consume_activation_keys later swallows those keys. The
 * order matters, because the second function acts only on a response that already counts as
 * clicked.
 */
#include "zelo-kit/components/activation.hpp"

#include <variant>

#include "zelo-kit/input/queries.hpp"

namespace zelo_kit::components {

using ui_toolkit::InputState;
using ui_toolkit::Key;
using ui_toolkit::KeyEvent;

// Ctrl and command block the click, but Shift and Alt are not tested, so Shift+Enter still
// activates.
void apply_keyboard_click(ui_toolkit::Context& ctx, ui_toolkit::Response& response) {
    if (!response.enabled || !response.has_focus || !response.sense.click) return;
    const bool pressed = ctx.input([](InputState& in) {
        if (!in.window_focused()) return false;
        for (const auto& e : in.events()) {
            const auto* k = std::get_if<KeyEvent>(&e);
            if (k && k->pressed && (k->key == Key::space || k->key == Key::enter) && !k->modifiers.ctrl && !k->modifiers.command)
                return true;
        }
        return false;
    });
    if (pressed) response.clicked_by[0] = true;
}

// Only clicked() is tested, not its source, so a pointer click on a focused widget passes too.
void consume_activation_keys(ui_toolkit::Ui& ui, const ui_toolkit::Response& response) {
    ui_toolkit::Context& ctx = ui.ctx();
    if (!response.clicked() || !response.has_focus || !ctx.viewport().focused) return;
    input::swallow_space_and_enter(ctx);
}

bool focus_visible(ui_toolkit::Context& ctx, const ui_toolkit::Response& response) {
    // Keyboard focus only: a click that focused the control leaves no ring.
    return response.has_focus && ctx.focus_visible(response.id);
}

}  // namespace zelo_kit::components
