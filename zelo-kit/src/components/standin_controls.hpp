#pragma once

// Minimal push button, icon button and chip used by the surfaces and content bodies until
// the kit's own controls are in place.
#include <optional>
#include <string>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

namespace zelo_kit::components::standin {

struct ButtonOptions {
    std::string label;
    float min_width = 0;
    ui_toolkit::Sense sense = ui_toolkit::Sense::clicks();
    std::uint8_t leading_icon = 230;
    std::uint8_t trailing_icon = 230;
    std::uint8_t badge_dot = 5;
    std::uint8_t kind = 1;  // 0 primary, 1 secondary, 2 ghost, 3 danger soft, 4 danger
    theme::ControlSize size = theme::ControlSize::default_size;
    bool selected = false;
    bool fill_width = false;
};
ui_toolkit::Response button(ui_toolkit::Ui& ui, const ButtonOptions& options);

struct IconButtonOptions {
    std::string label;
    std::uint8_t icon = 76;
    std::uint8_t badge = 5;
    std::uint8_t kind = 2;
    std::uint8_t size = 0;  // 1: 24 x 24, 2: 28 x 28
    bool selected = false;
};
ui_toolkit::Response icon_button(ui_toolkit::Ui& ui, const IconButtonOptions& options);

struct ChipOptions {
    std::string label;
    std::string removal_text;
    bool selected = false;
    bool removable = false;
    bool inert = false;
    theme::ControlSize size = theme::ControlSize::small;
    std::uint8_t leading_icon = 230;
};
struct ChipResponse {
    ui_toolkit::Response response;
    bool removed = false;
};
ChipResponse chip(ui_toolkit::Ui& ui, const ChipOptions& options);

}  // namespace zelo_kit::components::standin
