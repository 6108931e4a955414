#pragma once

#include "ui-toolkit/painter.hpp"
#include "ui-toolkit/response.hpp"
#include "zelo-kit/theme/palette.hpp"

namespace murrel_quindle::views {

// The slider thumb: an 18 x 17 body at x held inside the band, with grip lines and hover,
// drag and focus looks.
void paint_slider_thumb(const ui_toolkit::Painter& painter, const zelo_kit::theme::Palette& palette, ui_toolkit::Rect band,
                        float centre_y, float x, const ui_toolkit::Response& response, bool dragging);

}  // namespace murrel_quindle::views
