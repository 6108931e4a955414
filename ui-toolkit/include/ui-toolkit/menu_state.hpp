#pragma once

#include <cstdint>
#include <optional>

#include "ui-toolkit/context.hpp"

namespace ui_toolkit {

// The toolkit's own record of one menu: which item has its submenu open, and the last pass
// the menu was shown in. An entry of a menu not shown in the previous pass is stale: it
// reads as nothing open.
struct MenuState {
    std::optional<Id> open_item;
    std::uint64_t last_visible_pass = 0;
};

// Reads, sets or clears the open item of the menu's record (menu id.with("menu_state")),
// each in one access. Setting marks the menu visible in the current pass; clearing keeps the
// last visible pass.
std::optional<Id> menu_open_item(Context& ctx, Id menu);
void set_menu_open_item(Context& ctx, Id menu, Id item);
void close_menu_open_item(Context& ctx, Id menu);
// Marks the menu shown in this pass (keeps its open item alive).
void mark_menu_visible(Context& ctx, Id menu);

}  // namespace ui_toolkit
