#pragma once

#include "murrel-quindle/views/frame.hpp"
#include "ui-toolkit/layout.hpp"

namespace murrel_quindle::views {

// Widget id of the canvas.
inline constexpr const char* timeline_canvas_id = "mq-timeline-canvas";

// The timeline pane's canvas: layout, wheel, pointer, painting when visible, then the note
// context menu.
void timeline_canvas(ui_toolkit::Ui& ui, const FrameView& view, ViewBlock& block, ActionList& actions, float min_height);

}  // namespace murrel_quindle::views
