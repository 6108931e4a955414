#pragma once

#include <cstdint>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

// Plain stand-ins for the kit's text button, icon button and chip, enough for the dialogs'
// layout and behaviour: focusable, activated by a primary click or Enter/Space while focused.
namespace zelo_kit::dialogs::detail {

struct ButtonLook {
    std::string_view label;
    std::uint8_t kind = 1;          // 0 primary, 1 secondary, 2 quiet, 3 and 4 danger
    theme::ControlSize size = theme::ControlSize::medium;
    icon::Icon leading = icon::Icon(230);
    bool enabled = true;
    float min_width = 0;
    bool selected = false;
};

ui_toolkit::Response kit_button(ui_toolkit::Ui& ui, const ButtonLook& look, ui_toolkit::Id id);
float button_width(ui_toolkit::Ui& ui, const ButtonLook& look);
// A square icon button (28 by 28) with the label as tooltip and accessible name.
ui_toolkit::Response kit_icon_button(ui_toolkit::Ui& ui, std::string_view label, icon::Icon icon, ui_toolkit::Id id,
                                     float side = 28);
// A selectable pill with an optional icon.
ui_toolkit::Response kit_chip(ui_toolkit::Ui& ui, std::string_view title, icon::Icon icon, bool selected, ui_toolkit::Id id);

// Enter or Space pressed while the response holds focus (the presses are consumed).
bool keyboard_activated(ui_toolkit::Ui& ui, const ui_toolkit::Response& r);

}  // namespace zelo_kit::dialogs::detail
