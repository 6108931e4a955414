/*
 * Copies menu and menu bar navigation state field by field, turning a failed allocation into an
 * error value that the caller can handle.
 */
#include "zelo-kit/components/menu_clone.hpp"

#include <new>

namespace zelo_kit::components {

std::expected<std::optional<state::MenuNavigationState>, CloneError> clone_menu_navigation(const state::MenuNavigationState* s) {
    // A null source is a success holding an empty optional, which callers must tell apart from a
    // CloneError.
    if (!s) return std::optional<state::MenuNavigationState>{};
    try {
        // The copy is built in a local, so a failure halfway leaves the source untouched and
        // exposes no partial result. A field added to the state has to be added here as well.
        state::MenuNavigationState copy;
        copy.rows.reserve(s->rows.size());
        for (const state::MenuRowEntry& row : s->rows) copy.rows.push_back({row.row, row.enabled});
        copy.pass = s->pass;
        copy.bar = s->bar;
        copy.pass_width = s->pass_width;
        copy.width = s->width;
        copy.keyboard = s->keyboard;
        copy.pointer = s->pointer;
        copy.pending_move = s->pending_move;
        return std::optional<state::MenuNavigationState>(std::move(copy));
    } catch (const std::bad_alloc&) {
        return std::unexpected(CloneError{"out of memory: the menu rows cannot be copied"});
    }
}

std::expected<std::optional<state::MenuBarNavigationState>, CloneError> clone_menu_bar_navigation(
    const state::MenuBarNavigationState* s) {
    if (!s) return std::optional<state::MenuBarNavigationState>{};
    try {
        state::MenuBarNavigationState copy;
        copy.menus.reserve(s->menus.size());
        // Entries are rebuilt from their two members, in declaration order.
        for (const state::MenuBarEntry& m : s->menus) copy.menus.push_back({m.menu, m.enabled});
        copy.pending_switch = s->pending_switch;
        copy.pass = s->pass;
        copy.open_next = s->open_next;
        copy.left_switch = s->left_switch;
        copy.last_pointer = s->last_pointer;
        return std::optional<state::MenuBarNavigationState>(std::move(copy));
    } catch (const std::bad_alloc&) {
        return std::unexpected(CloneError{"out of memory: the menu bar entries cannot be copied"});
    }
}

}  // namespace zelo_kit::components
