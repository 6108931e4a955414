#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/response.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/state/records.hpp"
#include "zelo-kit/theme/palette.hpp"

// What keyboard navigation of the kit's menus keeps between passes, the ids it keeps it
// under, and the small operations the rows, popup buttons and the bar share.
namespace zelo_kit::menu {

using state::MenuBarEntry;
using state::MenuBarNavigationState;
using state::MenuMove;
using state::MenuNavigationState;
using state::MenuRowEntry;
using ui_toolkit::Context;
using ui_toolkit::Id;
using ui_toolkit::Ui;

// State of a hover switch between top-level menus within one pass.
enum class BarSwitch : std::uint8_t { deferred = 0, done = 1, none = 2 };

// What a popup button hands to its menu's contents.
struct MenuScope {
    Id button{};
    Id popup{};
    Id parent_popup{};  // none for a top-level menu
    Id bar{};           // none outside a bar
    friend bool operator==(const MenuScope&, const MenuScope&) = default;
};

// --- ids ---
inline Id top_level_popup_id(Id button) { return button.with("popup"); }
inline Id submenu_popup_id(Id button) { return button.with("submenu"); }
inline Id navigation_id(Id popup) { return state::menu_navigation_key(popup); }
inline Id root_heading_id(Id navigation) { return navigation.with("root-heading"); }
inline Id bar_navigation_id(Id bar) { return state::menu_bar_navigation_key(bar); }
inline Id complete_list_id(Id bar_navigation) { return bar_navigation.with("complete"); }
// The painting layer of a menu popup.
ui_toolkit::LayerId popup_layer(Id popup);

// A shared, immutable style adjustment owning a copy of the palette it was made with: the
// popup look of a menu, or the compact look of the menu bar's row of buttons.
enum class MenuStyleKind : std::uint8_t { popup, compact_row };
struct MenuStyleModifier {
    theme::Palette palette{};
    MenuStyleKind kind = MenuStyleKind::popup;
    void apply(ui_toolkit::Style& style) const;
};
using StyleModifier = std::shared_ptr<const MenuStyleModifier>;

// --- the menu Ui: the innermost enclosing menu popup or menu bar of what is being drawn ---
enum class MenuUiKind : std::uint8_t { bar, menu };
struct MenuUi {
    Id id{};
    MenuUiKind kind = MenuUiKind::menu;
    bool sizing = false;          // a popup laid out unseen to learn its size
    StyleModifier row_style;      // a bar: the look of its buttons
    StyleModifier popup_style;    // a bar: the look of its menus
};
// Marks everything drawn while it lives as inside the menu popup or bar.
class MenuUiScope {
public:
    MenuUiScope(Context& ctx, MenuUi ui);
    ~MenuUiScope();
    MenuUiScope(const MenuUiScope&) = delete;
    MenuUiScope& operator=(const MenuUiScope&) = delete;

private:
    Context& ctx_;
};
std::optional<MenuUi> current_menu_ui(const Context& ctx);
// The menu test: the innermost menu Ui is a menu popup (not a bar).
bool inside_menu_popup(const Context& ctx);
// The outermost menu popup of the current chain (the top-level menu), or none.
std::optional<Id> root_menu_popup(const Context& ctx);

// --- records of one menu ---
std::optional<MenuNavigationState> load_menu_navigation(const Context& ctx, Id popup);
std::optional<MenuNavigationState> load_menu_navigation_by_id(const Context& ctx, Id navigation);
std::optional<MenuNavigationState> load_parent_menu_navigation(const Context& ctx);
void store_menu_navigation_by_id(Context& ctx, Id navigation, MenuNavigationState record);
void set_menu_keyboard_mode(Context& ctx, Id navigation, MenuMove move);
void set_menu_keyboard_flag(Context& ctx, Id navigation);
void set_menu_move_code(Context& ctx, Id navigation, std::uint8_t move);
void set_menu_row_width(Context& ctx, Id navigation, float width);
void mark_menu_pointer_mode(Context& ctx, Id popup);
void register_menu_row(Context& ctx, Id navigation, std::uint64_t pass, const ui_toolkit::Response& row);
void set_menu_highlight(Context& ctx, Id navigation, std::uint64_t pass, float width);
std::optional<Id> read_menu_root_heading(const Context& ctx, Id popup);
void store_menu_root_heading(Context& ctx, Id navigation, Id heading);
std::optional<MenuNavigationState> clone_menu_navigation(const std::optional<MenuNavigationState>& record);
std::optional<MenuBarNavigationState> clone_menu_bar_navigation(const std::optional<MenuBarNavigationState>& record);

// --- records of one bar ---
std::optional<MenuBarNavigationState> load_menu_bar_navigation(const Context& ctx, Id bar_navigation);
void store_menu_bar_navigation_by_id(Context& ctx, Id bar_navigation, MenuBarNavigationState record);
void store_menu_bar_navigation(Context& ctx, Id bar_navigation, Id button);
void register_menu_bar_entry(Context& ctx, Id bar, const ui_toolkit::Response& button);
bool take_menu_bar_open_request(Context& ctx, Id bar, bool submenu, Id button);
struct BarSwitchRecord {
    Id target{};
    BarSwitch code = BarSwitch::none;
};
BarSwitchRecord menu_bar_switch_of(const Context& ctx, Id bar);
void record_menu_bar_switch(Context& ctx, Id bar_navigation, Id switched_from, Id saved_focus);
std::optional<std::vector<MenuBarEntry>> load_menu_bar_complete(const Context& ctx, Id bar_navigation);
void store_menu_bar_complete(Context& ctx, Id bar_navigation, const MenuBarNavigationState& record);
void commit_menu_bar_complete(Context& ctx, std::vector<MenuBarEntry> list, Id bar_navigation);

// --- which popup is open: one top-level popup per window, submenus as open items ---
bool popup_is_open(const Context& ctx, Id popup);
std::optional<Id> open_popup(const Context& ctx);
void open_popup_now(Context& ctx, Id popup);
// Closes the popup when it is the open one.
void close_popup(Context& ctx, Id popup);
void close_all_popups(Context& ctx);
void clear_open_item(Context& ctx, Id popup);
std::optional<Id> open_item_of(const Context& ctx, Id popup);
// Makes the submenu the open item of the menu popup that encloses what is being drawn.
void set_parent_open_item(Context& ctx, Id submenu);
void keep_menu_chain_open(Context& ctx, Id popup);

// --- small operations ---
std::optional<Id> pick_menu_target(const std::vector<MenuRowEntry>& list, std::optional<Id> current, MenuMove move,
                                   bool backwards);
std::optional<Id> pick_menu_target(const std::vector<MenuBarEntry>& list, std::optional<Id> current, MenuMove move,
                                   bool backwards);
bool consume_menu_key(Context& ctx, ui_toolkit::Key key);
void focus_menu_item(Context& ctx, Id id);
// Gives back, in a repeated pass, the focus a menu gave in an earlier pass of the frame.
void restore_menu_focus(Context& ctx);
void close_menu_to_button(Context& ctx, const MenuScope& scope);
void cancel_focus_move(Context& ctx);
bool pointer_moved(Context& ctx);
bool pointer_still(Context& ctx);
bool only_pointer_motion_events(Context& ctx);
int max_ui_passes(const Context& ctx);
bool window_focused(Context& ctx);

}  // namespace zelo_kit::menu
