#pragma once

#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/response.hpp"

// Hover text of a control: a small card near the pointer once the pointer has rested on
// the control for a moment; it goes as soon as the pointer leaves or presses.
namespace zelo_kit::components {

inline constexpr double tooltip_delay = 0.5;  // seconds of hovering before the card shows
inline constexpr float tooltip_max_width = 340;  // wider texts wrap

// Call every frame after the control's interaction. Empty text shows nothing.
// Returns true while the card is shown.
bool attach_hover_tooltip(ui_toolkit::Ui& ui, const ui_toolkit::Response& response, std::string_view text);

}  // namespace zelo_kit::components
