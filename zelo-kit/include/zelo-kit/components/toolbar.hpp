#pragma once

#include <optional>

#include "ui-toolkit/layout.hpp"

// A separator between groups of a horizontal toolbar, and the recogniser of a completed
// rubber-band drag over a widget that has no drag sense of its own.
namespace zelo_kit::components {

// 13 x 18, hover sense, a 1 px vertical line in the border colour.
ui_toolkit::Response toolbar_divider(ui_toolkit::Ui& ui);

// Kept by the caller between frames.
struct MarqueeState {
    bool armed = false;         // a press that may start a marquee is pending
    ui_toolkit::Vec2 origin{};  // where that press happened
};

struct MarqueeRelease {
    ui_toolkit::Vec2 release{};
    ui_toolkit::Vec2 origin{};
};

// The completed marquee in the frame of its release, else nothing.
std::optional<MarqueeRelease> marquee_drag_release(ui_toolkit::Ui& ui, const ui_toolkit::Response& widget, MarqueeState& state);

}  // namespace zelo_kit::components
