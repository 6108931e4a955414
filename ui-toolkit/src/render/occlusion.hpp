#pragma once

#include <optional>
#include <vector>

#include "ui-toolkit/context.hpp"

namespace ui_toolkit::render {

// For each shape of the frame in drawing order (layer by layer), whether a later opaque
// rectangle covers all it could draw, so leaving it out changes no pixel.
std::vector<bool> covered_shapes(const FrameOutput& frame, Rect screen);

// A rectangle holding everything the shape can draw (anti-aliased edges included), or none
// when that is not known.
std::optional<Rect> shape_extent(const Shape& shape);

}  // namespace ui_toolkit::render
