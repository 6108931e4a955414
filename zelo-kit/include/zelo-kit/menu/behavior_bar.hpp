#pragma once

#include <functional>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/menu/behavior_state.hpp"

// The row of top-level menu buttons: hover switching while a menu is open, Left and Right
// between the buttons, and the list of top-level menus the menus use for Left and Right.
namespace zelo_kit::menu {

// Runs the bar in a child of ui laid out left to right; contents draws the top-level menu
// buttons in order. The popup style is the look of the bar's menus.
ui_toolkit::Response run_menu_bar(Ui& ui, const StyleModifier& row_style, const StyleModifier& popup_style,
                                  const std::function<void(Ui&)>& contents);
// Left or Right inside a menu of the bar: closes the current top-level menu and opens the
// previous or next one with its first enabled row focused.
void menu_bar_navigation(Ui& ui, const MenuScope& scope, bool backwards);

}  // namespace zelo_kit::menu
