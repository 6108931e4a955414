#pragma once

#include <cstdint>
#include <optional>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/painter.hpp"
#include "ui-toolkit/response.hpp"
#include "zelo-kit/components/dialog_widgets.hpp"
#include "zelo-kit/theme/palette.hpp"

// What every kit dialog surface shares: the safe area, the scrim, the card's shadow and
// outline, and the rule for a click on the scrim.
namespace zelo_kit::components {

using ui_toolkit::Rect;

// The content rectangle less up to 12 points at the sides and 8 at top and bottom; never
// smaller than 32 by 32.
Rect safe_rect_of(Rect content);
Rect modal_safe_rect(const ui_toolkit::Context& ctx);

// The scrim itself is scrim_color and paint_scrim_rect of the shared dialog widgets.

std::optional<ui_toolkit::ShadowShape> modal_shadow_shape(Rect rect, std::uint8_t corner_radius, bool dark, float fade);
// The card's 1-point outline and, in dark mode, a faint highlight along its top edge.
void paint_modal_surface(const ui_toolkit::Painter& painter, Rect rect, std::uint8_t corner_radius,
                         const theme::Palette& palette, float fade);

// A click on the scrim that should dismiss: a press and release both on the scrim (outside
// the card and not on another popup), or a click the backdrop reports outside the card.
// The press is remembered under modal id.with("scrim-armed").
bool scrim_dismiss_clicked(ui_toolkit::Context& ctx, ui_toolkit::Id modal, const ui_toolkit::Response& backdrop, Rect card);

}  // namespace zelo_kit::components
