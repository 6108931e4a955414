#pragma once

#include <string_view>

#include "ui-toolkit/painter.hpp"

namespace ui_toolkit {
class Context;
}
#include "ui-toolkit/text/font_data.hpp"

// Text anchored at a point, as the views place their labels.
namespace murrel_quindle::views {

enum class TextAnchor : std::uint8_t { LeftCenter, Center, RightCenter };

ui_toolkit::text::FontId mono(float size);
ui_toolkit::text::FontId prop(float size);
// Lays the text out once (the toolkit caches layouts) and paints it; returns its width.
float paint_text(const ui_toolkit::Painter& p, ui_toolkit::Vec2 at, TextAnchor anchor, std::string_view text,
                 const ui_toolkit::text::FontId& font, ui_toolkit::Color32 color);

float measure_text(ui_toolkit::Context& ctx, std::string_view text, const ui_toolkit::text::FontId& font);

}  // namespace murrel_quindle::views
