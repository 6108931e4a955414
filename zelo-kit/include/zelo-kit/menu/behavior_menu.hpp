#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/menu/behavior_state.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/palette.hpp"

// Menu rows, the width every menu popup shares among its rows, the wrapper a popup runs
// its contents in, and the one widget that opens a menu: a button on the menu bar or a
// submenu row inside another menu.
namespace zelo_kit::menu {

using icon::Icon;
using primitives::Shortcut;
using theme::Palette;

inline constexpr Icon no_icon = static_cast<Icon>(230);
inline constexpr Icon check_icon = static_cast<Icon>(131);
inline constexpr float row_height = 28;
inline constexpr float min_row_width = 200;

// One menu row as the caller describes it.
struct MenuItem {
    std::string label;
    std::optional<Shortcut> shortcut;  // only shown; the row does not react to it
    bool enabled = true;
    bool checked = false;              // the check mark replaces the icon
    bool danger = false;
    bool attention = false;
    Icon icon = no_icon;
};

// A row's response; chosen by a primary click or by Enter or Space while it holds the focus.
struct RowResponse : ui_toolkit::Response {
    bool key_activated = false;
    bool chosen() const { return enabled && (clicked() || key_activated); }
};

MenuItem menu_label(std::string_view text);
RowResponse menu_item(Ui& ui, MenuItem item);
RowResponse show_menu_row(Ui& ui, bool enabled, MenuItem item);
void register_row_in_menu(Ui& ui, const ui_toolkit::Response& row);
// A horizontal line across the menu with 3 points of space above and below.
void menu_separator(Ui& ui);
float menu_popup_width(const Context& ctx, Id popup);
void menu_popup_content(Ui& ui, const Palette& palette, const MenuScope& scope,
                        const std::function<void(Ui&, const MenuScope&)>& contents);

StyleModifier compact_row_style_modifier(const Palette& palette);
StyleModifier menu_style_modifier(const Palette& palette);
// Popup look: the palette on the toolkit style, rows packed without gaps.
void apply_menu_popup_style(ui_toolkit::Style& style, const Palette& palette);

// Row colours (exposed for tests).
ui_toolkit::Color32 row_label_color(const Palette& palette, bool ui_enabled, bool danger, bool attention);
ui_toolkit::Color32 row_shortcut_color(const Palette& palette, bool ui_enabled);
ui_toolkit::Color32 row_hover_fill(const Palette& palette, bool attention, float hover);
// The row's width before the popup widens it: label + shortcut + 64, at least 200.
float row_desired_width(float label_width, float shortcut_width);

// Where a popup of the size goes: below the anchor (a bar button) or beside it (a submenu
// row, to the right of the parent menu, or to its left when the window has no room), moved
// back inside the screen when it would run off.
ui_toolkit::Vec2 place_menu_popup(ui_toolkit::Rect anchor, ui_toolkit::Rect parent_menu, ui_toolkit::Vec2 size,
                                  ui_toolkit::Rect screen, bool submenu);

struct MenuButtonResult {
    RowResponse response;
    bool shown = false;  // the popup was shown in this pass
};
using MenuContents = std::function<void(Ui&, const MenuScope&)>;
// The menu's button on a bar, or a submenu row when drawn inside a menu popup.
MenuButtonResult menu_popup_button(Ui& ui, std::string_view label, const MenuContents& contents);

// The popup's wrapper: a discard when a switched-to menu is still being measured, then the
// scoped theme and menu_popup_content.
void measure_switched_menu(Ui& ui, BarSwitchRecord switch_record, const Palette& palette, const MenuScope& scope,
                           const MenuContents& contents);
void paint_menu_button_focus(Ui& ui, const ui_toolkit::Response& button, const Palette& palette, bool was_open);

}  // namespace zelo_kit::menu
