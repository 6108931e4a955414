#pragma once

#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/theme/palette.hpp"

// Painted plates: the drop-hint display plate, the full-screen scrim and a slider's thumb.
namespace zelo_kit::components {

using ui_toolkit::Color32;
using ui_toolkit::Painter;
using ui_toolkit::Rect;

void paint_display_plate(const Painter& painter, Rect rect, std::uint8_t radius, bool dark, Color32 accent, std::string_view caption);
void paint_screen_scrim(ui_toolkit::Context& ctx, ui_toolkit::Ui& ui, bool dark, float fade);

// The thumb's centre x: the pointer clamped 9 points inside the track.
float slider_thumb_center(Rect track, float pointer_x);
void paint_slider_thumb(const Painter& painter, const theme::Palette& palette, Rect track, float cy, float pointer_x,
                        const ui_toolkit::Response& slider);

}  // namespace zelo_kit::components
