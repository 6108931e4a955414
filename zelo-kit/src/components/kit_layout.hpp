#pragma once

// Layout and text helpers shared by the kit's surfaces and content bodies: labels at a given
// size and colour, frames with margins, fixed-width columns, rows and hover texts.
#include <functional>
#include <optional>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/components/frame.hpp"
#include "zelo-kit/theme/palette.hpp"

namespace zelo_kit::components::detail {

using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;
using ui_toolkit::text::FontId;

FontId proportional(float size);
FontId monospace(float size);
FontId strong(float size);

// text_muted for neutral, accent_strong for accent, else the tone's own token.
Color32 tone_color(const theme::Palette& p, theme::Tone tone);
// The tone's default pictogram: 132 neutral and accent, 131 success, 133 warning, 134 danger.
std::uint8_t tone_default_icon(theme::Tone tone);

// A text label: one line, or wrapped to the Ui's available width when wrap is set.
Response text_label(Ui& ui, std::string_view text, const FontId& font, Color32 color, bool wrap = false);

using FrameStyle = components::Frame;
using components::show_frame;

// A child at the cursor whose width is exactly `width` (its used area is widened to it).
// A row (horizontal layout in a column) is one toolkit line high unless a height is given.
Response fixed_width(Ui& ui, float width, ui_toolkit::Layout layout, const std::function<void(Ui&)>& content,
                     std::optional<float> height = std::nullopt);
float line_height(const Ui& ui);
// A child at the cursor with the layout, height at most `height` when given.
Response child_at_cursor(Ui& ui, ui_toolkit::Layout layout, std::optional<float> height,
                         const std::function<void(Ui&)>& content);


// The colour with its alpha multiplied by k (premultiplied channels scale together).
Color32 faded(Color32 c, float k);

}  // namespace zelo_kit::components::detail
