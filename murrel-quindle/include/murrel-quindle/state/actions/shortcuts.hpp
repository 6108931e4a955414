#pragma once

#include <vector>

#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/model/app_state.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/input.hpp"

// The keyboard shortcuts of one frame, read on its first pass only.
namespace murrel_quindle::state {

struct FrameKeys {
    std::vector<ui_toolkit::KeyEvent> presses;  // key presses of the frame, in order
    ui_toolkit::Modifiers modifiers{};          // the frame's current modifier state
    double now = 0;                             // the input clock, seconds
    bool text_focus = false;                    // a text field being edited holds the keys it did not leave with Ctrl
};

FrameKeys frame_key_events(ui_toolkit::Context& ctx);

// The actions of the frame's keys; changes only the fret digit entry, the Escape-cleared view
// value and the dialog flags of the pass's copy.
ActionList keyboard_shortcuts(const FrameKeys& keys, const AppState& state, UiState& ui);
ActionList keyboard_shortcuts(ui_toolkit::Context& ctx, const AppState& state, UiState& ui);

}  // namespace murrel_quindle::state
