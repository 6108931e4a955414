#pragma once

#include "murrel-quindle/views/frame.hpp"
#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/response.hpp"
#include "zelo-kit/theme/palette.hpp"

namespace murrel_quindle::views {

// How far in from a canvas's edges its focus ring's line reaches: what is painted there
// to be read stays clear of it.
inline constexpr float canvas_focus_inset = 3.5f;
inline constexpr float canvas_focus_reach = canvas_focus_inset + 1.5f;

// The kit's focus ring just inside a canvas (the timeline, the piano roll) reached by the
// keyboard; nothing for a focus a click gave.
void paint_canvas_focus(ui_toolkit::Ui& ui, const ui_toolkit::Response& canvas, const zelo_kit::theme::Palette& palette);

// A focused canvas leaves the arrows and Escape to the workbench's keys (they move the
// selected notes and clear the selection) rather than to focus navigation; Tab still leaves.
void keep_canvas_keys(ui_toolkit::Ui& ui, const ui_toolkit::Response& canvas);

// The selected note as the canvas's accessible description, so that a screen reader on the
// focused timeline or piano roll hears which note the keys picked; with none, where the
// stopped or paused playhead stands. Either ends with the loop while one is on.
void describe_canvas_selection(ui_toolkit::Ui& ui, const ui_toolkit::Response& canvas, const FrameView& view);

}  // namespace murrel_quindle::views
