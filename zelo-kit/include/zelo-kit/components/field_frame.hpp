#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/theme/palette.hpp"

// The frame the kit paints behind its text inputs (focus halo, body, inner bottom line and
// a border that thickens with focus), the leading search icon and a keycap-style hint.
namespace zelo_kit::components {

// Places kept in the painter's layer for the frame's four shapes, reserved before the text
// is drawn so the frame ends up behind it.
struct FieldFrameSlot {
    std::array<ui_toolkit::ShapeSlot, 4> slots{};
};
FieldFrameSlot reserve_field_frame_slot(const ui_toolkit::Painter& painter);

void paint_field_frame(ui_toolkit::Ui& ui, ui_toolkit::Rect rect, std::uint8_t radius, const theme::Palette& palette, bool focused,
                       float focus_progress, const FieldFrameSlot& slot, bool show_search_icon, bool has_text, float field_width,
                       std::optional<std::string_view> hint);

// Draws the keycap ending at right_x, centred on centre_y; returns its width.
float paint_key_hint(const ui_toolkit::Painter& painter, const theme::Palette& palette, float right_x, float centre_y,
                     std::string_view text);

}  // namespace zelo_kit::components
