#pragma once

#include <functional>
#include <optional>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/primitives/paint.hpp"

namespace zelo_kit::components {

// A frame around content: inner margins, fill, an inside stroke, corner radii and an
// optional drop shadow; no outer margin.
struct Frame {
    float margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
    ui_toolkit::Color32 fill{};
    float stroke_width = 0;
    ui_toolkit::Color32 stroke{};
    ui_toolkit::Rounding rounding{};
    std::optional<primitives::Shadow> shadow;
    float shadow_blur = 0;  // overrides the shadow record's blur when above 0
};

// Draws the frame behind what content puts inside it and allocates the frame's rectangle.
ui_toolkit::Response show_frame(ui_toolkit::Ui& ui, const Frame& frame, const std::function<void(ui_toolkit::Ui&)>& content);

}  // namespace zelo_kit::components
