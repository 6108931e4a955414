/*
 * Runs a row of menu titles as one bar, in which hovering, Left, Right and F10 move between menus.
 * run_menu_bar decides on a switch or a key target from the entries and rectangles of the previous
 * pass, stores that decision in the bar's record, and then runs the contents, where each title
 * registers itself again and picks up requests meant for it. Afterwards it checks the decision
 * against the fresh list and finishes it or takes it back. menu_bar_navigation is the way in for
 * the list of an open menu, and leaves its request in the same record.
 */
#include "zelo-kit/menu/behavior_bar.hpp"

#include <algorithm>

#include "ui-toolkit/menu_state.hpp"

namespace zelo_kit::menu {

using ui_toolkit::Key;
using ui_toolkit::Vec2;

namespace {

// Compares raw id values. With need_enabled false, a disabled title counts as listed too.
bool listed(const std::vector<MenuBarEntry>& list, Id id, bool need_enabled) {
    return std::ranges::any_of(list, [&](const MenuBarEntry& e) { return e.menu == id.value() && (e.enabled || !need_enabled); });
}

// What the bar remembers of the open chain of a menu it switched away from: the open
// submenus, so that an undone switch brings them back.
struct SavedChain {
    std::vector<std::pair<Id, Id>> open_items;  // menu, its open submenu
};

SavedChain save_chain(Context& ctx, Id popup) {
    SavedChain saved;
    // Guards the walk against a loop: a menu met a second time ends it.
    std::vector<Id> seen;
    for (Id id = popup; !id.is_null() && std::ranges::find(seen, id) == seen.end();) {
        seen.push_back(id);
        const auto item = open_item_of(ctx, id);
        if (!item) break;
        saved.open_items.emplace_back(id, *item);
        id = *item;
    }
    return saved;
}

// Only puts back which submenu each menu has open. The top-level popup itself must be opened by
// the caller first.
void restore_chain(Context& ctx, const SavedChain& saved) {
    for (const auto& [menu, item] : saved.open_items) ui_toolkit::set_menu_open_item(ctx, menu, item);
}

}  // namespace

ui_toolkit::Response run_menu_bar(Ui& ui, const StyleModifier& row_style, const StyleModifier& popup_style,
                                  const std::function<void(Ui&)>& contents) {
    Context& ctx = ui.ctx();
    ui_toolkit::Response out;
    ui.with_layout(ui_toolkit::Layout::left_to_right(ui_toolkit::Align::center), [&](Ui& row) {
        // Works on a copy, so row_style changes this row and not the style shared with the
        // surrounding interface.
        auto style = std::make_shared<ui_toolkit::Style>(row.style());
        if (row_style) row_style->apply(*style);
        row.set_style(style);
        row.set_spacing(style->item_spacing);
        const Id bar = row.id();
        const Id nav = bar_navigation_id(bar);

        restore_menu_focus(ctx);
        MenuBarNavigationState rec = load_menu_bar_navigation(ctx, nav).value_or(MenuBarNavigationState{});
        const std::uint64_t pass = ctx.pass_nr();
        const std::vector<MenuBarEntry> previous = rec.menus;
        // True when the bar missed at least one pass: at pass 10 a record from pass 8 gives 9 < 10
        // and its entries are dropped, while one from pass 9 is kept.
        if (rec.pass + 1 < pass) {
            rec.menus.clear();
            rec.left_switch.reset();
        } else {
            const auto undone = rec.left_switch;
            // Cleared before it is used, so the focus is handed back in one pass at most, and only
            // while that menu is still open.
            rec.left_switch.reset();
            if (undone && popup_is_open(ctx, top_level_popup_id(Id(undone->left_menu))) && undone->focus_before != 0)
                focus_menu_item(ctx, Id(undone->focus_before));
        }
        // rec.pass still holds the earlier run's number here; assigning the current pass before
        // this line would make stale entries look fresh.
        const std::vector<MenuBarEntry> last_entries = rec.pass + 1 < pass ? std::vector<MenuBarEntry>{} : previous;

        const auto latest = ctx.input([](ui_toolkit::InputState& in) { return in.pointer().latest; });
        // A first known position counts as movement, as there is nothing to compare it with.
        const bool moved = latest && (!rec.last_pointer || rec.last_pointer->x != latest->x || rec.last_pointer->y != latest->y);
        rec.last_pointer = latest;

        BarSwitch code = BarSwitch::none;
        Id target{}, old_menu{}, focus_before{};
        SavedChain saved;
        // Hover switches menus only when pointer motion was the only kind of event, so a click or
        // key in the same pass is never overridden by it.
        if (only_pointer_motion_events(ctx) && moved && row.enabled() && latest) {
            Id open_menu{};
            for (const MenuBarEntry& e : last_entries)
                if (popup_is_open(ctx, top_level_popup_id(Id(e.menu)))) {
                    open_menu = Id(e.menu);
                    break;
                }
            // The titles of this pass are not laid out yet, so the hit test uses where they were
            // in the last one.
            const auto last_rects = ctx.memory_get<std::vector<std::pair<std::uint64_t, ui_toolkit::Rect>>>(nav.with("rects"));
            for (const MenuBarEntry& e : last_entries) {
                if (!e.enabled || !last_rects) continue;
                const auto it = std::ranges::find(*last_rects, e.menu, &std::pair<std::uint64_t, ui_toolkit::Rect>::first);
                if (it == last_rects->end() || !it->second.contains(*latest)) continue;
                const auto layer = ctx.layer_at(*latest);
                if (layer && layer->order == ui_toolkit::Order::foreground) break;  // a popup lies above it
                // With no menu open, hovering a title does nothing; the bar has to be opened by
                // click or key first.
                if (!open_menu.is_null() && open_menu.value() != e.menu) {
                    focus_before = ctx.focused();
                    // Switching at once needs another pass in this frame to lay the new menu out.
                    // With a limit of 2, pass 0 gives 1 < 2 and switches now; pass 1 gives 2 < 2
                    // and the switch waits until the contents have run.
                    if (ctx.pass_in_frame() + 1 < max_ui_passes(ctx)) {
                        // Taken before the target opens, because undoing the switch needs the
                        // submenus that were open until now.
                        saved = save_chain(ctx, top_level_popup_id(open_menu));
                        rec.open_next = 0;
                        open_popup_now(ctx, top_level_popup_id(Id(e.menu)));
                        focus_menu_item(ctx, Id(e.menu));
                        code = BarSwitch::done;
                    } else {
                        code = BarSwitch::deferred;
                    }
                    target = Id(e.menu);
                    old_menu = open_menu;
                }
                // The first enabled title under the pointer settles the matter, even when it is
                // the one already open.
                break;
            }
        }

        const Id focused = ctx.focused();
        // menu_bar_navigation is called from inside the contents, while the record's list is only
        // partly refilled. This copy gives it all the titles of the last pass.
        store_menu_bar_complete(ctx, nav, MenuBarNavigationState{last_entries, {}, 0, 0, {}, {}});
        Id key_target{};
        // F10 reaches the bar from anywhere in the window, as desktop menu bars answer it: the
        // first enabled menu opens on its first row; pressed again while a menu of the bar is
        // open it shuts it, the focus staying on its title. Not under a dialog.
        // Another popup open (a note menu) keeps its keys.
        const auto open_entry = std::ranges::find_if(
            last_entries, [&](const MenuBarEntry& e) { return popup_is_open(ctx, top_level_popup_id(Id(e.menu))); });
        const bool other_popup = open_entry == last_entries.end() && open_popup(ctx).has_value();
        // F10 held down opens or shuts once, not on every repeat.
        const bool held = ctx.input([](ui_toolkit::InputState& in) {
            bool any = false, fresh = false;
            for (const ui_toolkit::Event& e : in.events())
                if (const auto* k = std::get_if<ui_toolkit::KeyEvent>(&e);
                    k && k->pressed && k->key == Key::f10 && k->modifiers == ui_toolkit::Modifiers{}) {
                    any = true;
                    fresh = fresh || !k->repeat;
                }
            return any && !fresh;
        });
        // The key is consumed before !held is tested, so repeats are swallowed although they do
        // nothing. The earlier tests leave F10 in the input when the bar may not answer it.
        if (row.enabled() && !ctx.modal_shown() && !other_popup && !last_entries.empty() && consume_menu_key(ctx, Key::f10) &&
            !held) {
            cancel_focus_move(ctx);
            const auto first = std::ranges::find_if(last_entries, &MenuBarEntry::enabled);
            if (open_entry != last_entries.end()) {
                close_all_popups(ctx);
                key_target = Id(open_entry->menu);
            } else if (first != last_entries.end()) {
                // Only a request: the title opens its own popup when it runs in the contents and
                // finds its id here.
                rec.open_next = first->menu;
                key_target = Id(first->menu);
            }
        } else if (!focused.is_null() && listed(last_entries, focused, false)) {
            bool backwards = false, go = false;
            if (consume_menu_key(ctx, Key::left)) go = backwards = true;
            else if (consume_menu_key(ctx, Key::right)) go = true;
            if (go) {
                cancel_focus_move(ctx);
                // With the focused title's menu open, the neighbour opens in its place; with it
                // shut, only the focus moves.
                if (const auto t = pick_menu_target(last_entries, focused, MenuMove::step, backwards)) {
                    if (popup_is_open(ctx, top_level_popup_id(focused))) {
                        close_popup(ctx, top_level_popup_id(focused));
                        rec.open_next = t->value();
                    }
                    key_target = *t;
                }
            }
        }

        // Emptied so that titles register afresh; one that is no longer drawn drops out of the
        // list.
        rec.menus.clear();
        rec.pass = pass;
        rec.pending_switch.reset();
        // The flag tells the target's title whether its popup is already open or will be opened
        // after the contents.
        if (code != BarSwitch::none) rec.pending_switch = state::PendingMenuSwitch{target.value(), code == BarSwitch::done};
        store_menu_bar_navigation_by_id(ctx, nav, rec);
        if (!key_target.is_null()) {
            // Stored after the record so that the request survives the commit above.
            focus_menu_item(ctx, key_target);
        }

        // No name of its own: the role is what a screen reader says, in its own language.
        ctx.access_node(bar, [&](ui_toolkit::AccessNode& n) { n.kind = ui_toolkit::AccessKind::menu_bar; }, row.access_parent());
        using ButtonRects = std::vector<std::pair<std::uint64_t, ui_toolkit::Rect>>;
        // Titles add their rectangles to this separate list, so the finished one of the last pass
        // stays whole until the contents are done.
        ctx.memory_put(nav.with("rects-building"), ButtonRects{});
        {
            // Titles find out through this scope that they belong to a bar, and it must end before
            // anything outside the row is drawn.
            MenuUiScope scope(ctx, MenuUi{bar, MenuUiKind::bar, false, row_style, popup_style});
            contents(row);
        }
        ctx.memory_put(nav.with("rects"), ctx.memory_get<ButtonRects>(nav.with("rects-building")).value_or(ButtonRects{}));
        ctx.access_node(bar, [&](ui_toolkit::AccessNode& n) { n.rect = row.min_rect(); });

        // Read again from memory, because the titles registered themselves there and not in the
        // local rec.
        const std::vector<MenuBarEntry> now = load_menu_bar_navigation(ctx, nav).value_or(MenuBarNavigationState{}).menus;
        if (code == BarSwitch::deferred) {
            // The contents may have disabled the target or closed the old menu, and in either case
            // the delayed switch is dropped.
            if (listed(now, target, true) && popup_is_open(ctx, top_level_popup_id(old_menu))) {
                close_popup(ctx, top_level_popup_id(old_menu));
                open_popup_now(ctx, top_level_popup_id(target));
                focus_menu_item(ctx, target);
            }
        } else if (code == BarSwitch::done && !listed(now, target, true)) {
            close_popup(ctx, top_level_popup_id(target));
            ctx.surrender_focus(target);
            // The old menu comes back only if it is still enabled and nothing else has opened in
            // the meantime.
            if (listed(now, old_menu, true) && !open_popup(ctx)) {
                open_popup_now(ctx, top_level_popup_id(old_menu));
                restore_chain(ctx, saved);
                keep_menu_chain_open(ctx, top_level_popup_id(old_menu));
                if (!focus_before.is_null()) record_menu_bar_switch(ctx, nav, old_menu, focus_before);
            }
            // This pass was laid out with the wrong menu open, so it is thrown away and run again.
            ctx.request_discard("menu hover target became disabled this pass");
            ctx.request_repaint();
        }
        commit_menu_bar_complete(ctx, now, nav);
        out.rect = row.min_rect();
        out.id = bar;
    });
    return out;
}

// Called when Left or Right leaves an open menu. A menu without a bar has no neighbours and stays
// as it is.
void menu_bar_navigation(Ui& ui, const MenuScope& scope, bool backwards) {
    Context& ctx = ui.ctx();
    if (scope.bar.is_null()) return;
    const Id nav = bar_navigation_id(scope.bar);
    auto list = load_menu_bar_complete(ctx, nav);
    if (!list) list = load_menu_bar_navigation(ctx, nav).value_or(MenuBarNavigationState{}).menus;
    Id current = scope.button;
    // Inside a submenu scope.button is a row, which the bar's list does not contain. The heading
    // handed down through the parent popups gives the title instead.
    if (!scope.parent_popup.is_null())
        if (const auto heading = read_menu_root_heading(ctx, scope.parent_popup)) current = *heading;
    const auto target = pick_menu_target(*list, current, MenuMove::step, backwards);
    // Without a neighbour to go to, the current menu stays open and keeps the focus.
    if (!target) return;
    close_popup(ctx, top_level_popup_id(current));
    // The neighbour opens when its own title next runs and takes this request.
    store_menu_bar_navigation(ctx, nav, *target);
    focus_menu_item(ctx, *target);
}

}  // namespace zelo_kit::menu
