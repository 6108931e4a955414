/*
 * Remembers in the context's memory which item of a menu is open. The record counts only if the
 * menu was visible in this pass or the one before, so a menu on screen has to be marked visible in
 * each pass to keep its item open.
 */
#include "ui-toolkit/menu_state.hpp"

namespace ui_toolkit {
namespace {
Id key(Id menu) { return menu.with("menu_state"); }
}  // namespace

std::optional<Id> menu_open_item(Context& ctx, Id menu) {
    const std::uint64_t pass = ctx.pass_nr();
    return ctx.memory_read([&](const Memory& m) -> std::optional<Id> {
        const MenuState* s = m.peek<MenuState>(key(menu));
        // Last visible in pass 7, the item is still reported in pass 8 but not in 9.
        if (!s || s->last_visible_pass + 1 < pass) return std::nullopt;
        return s->open_item;
    });
}

void set_menu_open_item(Context& ctx, Id menu, Id item) {
    const std::uint64_t pass = ctx.pass_nr();
    ctx.memory_write([&](Memory& m) {
        m.update<MenuState>(key(menu), MenuState{}, [&](MenuState& s) {
            s.open_item = item;
            s.last_visible_pass = pass;
        });
    });
}

void close_menu_open_item(Context& ctx, Id menu) {
    ctx.memory_write([&](Memory& m) { m.update<MenuState>(key(menu), MenuState{}, [](MenuState& s) { s.open_item.reset(); }); });
}

void mark_menu_visible(Context& ctx, Id menu) {
    const std::uint64_t pass = ctx.pass_nr();
    ctx.memory_write([&](Memory& m) {
        m.update<MenuState>(key(menu), MenuState{}, [&](MenuState& s) {
            // Must be checked before the pass is overwritten, or an item from an earlier showing
            // would reappear open.
            if (s.last_visible_pass + 1 < pass) s.open_item.reset();  // stale
            s.last_visible_pass = pass;
        });
    });
}

}  // namespace ui_toolkit
