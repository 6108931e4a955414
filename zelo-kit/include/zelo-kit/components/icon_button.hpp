#pragma once

#include <cstdint>
#include <string_view>

#include "zelo-kit/components/button.hpp"

// The kit's square button that shows only an icon, with the label as hover text and
// accessibility name, an optional latched state and a small status dot.
namespace zelo_kit::components {

// 0 to 4: a dot of that Tone; 5: no dot.
using BadgeTone = std::uint8_t;
inline constexpr BadgeTone no_badge = 5;

// 0 follows the density (24 x 24 compact, 28 x 28 comfortable); 1 24 x 24; 2 28 x 28;
// 3 30 x 26; 4 34 x 34.
enum class IconButtonSize : std::uint8_t { default_size = 0, small = 1, medium = 2, wide = 3, large = 4 };

struct IconButtonOptions {
    std::string_view label;  // hover text (when not empty) and accessibility label
    Icon icon = Icon::None;
    BadgeTone badge = no_badge;
    ButtonKind kind = ButtonKind::ghost;
    IconButtonSize size = IconButtonSize::default_size;
    bool selected = false;
    bool toggle = false;  // an on/off control: assistive tools hear a toggle button, pressed when selected
};

struct IconButtonMetrics {
    ui_toolkit::Vec2 box;
    float icon;
    std::uint8_t radius;
};
IconButtonMetrics icon_button_metrics(IconButtonSize size, const Palette& palette);

// Click sense, keyboard-focusable; the caller reads clicks from the response.
Response icon_button(Ui& ui, const IconButtonOptions& options);
Response icon_button(Ui& ui, const IconButtonOptions& options, ui_toolkit::Id id);  // as button with an id
// The close control of dialogs, sheets and toasts: the quiet 28 x 28 Close icon button with
// the label as its hover text and accessible name.
Response close_icon_button(Ui& ui, std::string_view label, ui_toolkit::Id id);

}  // namespace zelo_kit::components
