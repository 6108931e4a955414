#pragma once

#include <functional>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/menu/behavior_state.hpp"

// Keyboard handling of the kit's menus: the list behaviour around every menu's rows (it
// also aligns the rows' common width) and opening a menu from its button by key.
namespace zelo_kit::menu {

// Runs the rows of a menu: resets its navigation record, aligns the row widths across
// passes and, after the last row, handles Home, End, Up, Down, Left, Right and Escape.
void run_menu_list(Ui& ui, const MenuScope& scope, const std::function<void(Ui&)>& rows);

// Only for an enabled button holding the focus in a focused window: a bar button takes Up
// (Last) or Down (First), a submenu row takes Right (First); the flag is set when one was.
MenuMove open_menu_by_key(Ui& ui, const ui_toolkit::Response& button, bool submenu, bool& open);
void apply_key_open(Ui& ui, const ui_toolkit::Response& button, bool submenu, Id popup, bool open);
void keep_keyboard_submenu_open(Ui& ui, Id submenu_popup, bool keyboard_activated, bool was_open);

}  // namespace zelo_kit::menu
