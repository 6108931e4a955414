#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "ui-toolkit/color.hpp"
#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/text/font_data.hpp"

namespace ui_toolkit {

enum class TextStyle : std::uint8_t { small, body, button, heading, monospace };

enum class Theme : std::uint8_t { light, dark };
// What the user chose: a fixed theme, or whatever the system reports.
enum class ThemePreference : std::uint8_t { light, dark, system };

// The toolkit's look: text styles and the few colours and sizes its own parts use. The kit
// draws its widgets with its palette; these are defaults for plain toolkit use.
struct Style {
    bool dark = false;
    std::map<TextStyle, text::FontId> text_styles;
    TextStyle drag_value_text_style = TextStyle::button;  // the digits of number fields
    Vec2 item_spacing{8, 4};
    Color32 text_color = Color32::rgb(30, 30, 30);
    Color32 weak_text_color = Color32::rgb(110, 110, 110);
    Color32 window_fill = Color32::rgb(248, 248, 248);
    Color32 widget_fill = Color32::rgb(225, 225, 225);
    Color32 widget_hover_fill = Color32::rgb(210, 210, 210);
    Color32 selection = Color32::rgb(60, 120, 220);
    float disabled_opacity = 0.45f;
    float scroll_bar_width = 8;

    static Style light();
    static Style dark_style();
    text::FontId font(TextStyle s) const;
};

}  // namespace ui_toolkit
