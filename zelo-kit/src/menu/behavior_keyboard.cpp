/*
 * Drives an open menu from the keyboard and keeps its rows at a common width. run_menu_list stores
 * a fresh record, lets the rows register their ids and widths in it, settles the width, and only
 * then reads keys, since a move needs the complete row list. open_menu_by_key and apply_key_open
 * work on the button side: the first turns an arrow key into an open request, the second carries
 * it out. The end the focus should start from travels in the record as a pending move.
 */
#include "zelo-kit/menu/behavior_keyboard.hpp"

#include <algorithm>
#include <cmath>

#include "ui-toolkit/menu_state.hpp"
#include "zelo-kit/menu/behavior_bar.hpp"

namespace zelo_kit::menu {

using ui_toolkit::Key;

void run_menu_list(Ui& ui, const MenuScope& scope, const std::function<void(Ui&)>& rows) {
    Context& ctx = ui.ctx();
    const Id nav = navigation_id(scope.popup);
    const auto before = load_menu_navigation_by_id(ctx, nav);
    const float previous_width = before ? std::max(before->width, state::min_menu_width) : state::min_menu_width;
    // The first or last row asked for when the menu was opened. The fresh record clears it, so it
    // is held here and written back if this pass cannot act on it.
    const std::uint8_t kept_move = before ? before->pending_move : state::no_pending_move;
    bool keyboard = before ? before->keyboard : false;
    if (pointer_moved(ctx)) keyboard = false;

    MenuNavigationState fresh;
    fresh.pass = ctx.pass_nr();
    fresh.bar = scope.bar.value();
    fresh.pass_width = 0;
    // The old width is carried over so that the rows have one to lay out with; pass_width starts
    // from zero and collects what they need now.
    fresh.width = before ? before->width : 0;
    fresh.keyboard = keyboard;
    fresh.pointer = false;
    fresh.pending_move = state::no_pending_move;
    store_menu_navigation_by_id(ctx, nav, fresh);

    // Each list passes the bar title on to the next, so a submenu at any depth knows which title
    // it hangs from.
    Id heading = scope.button;
    if (!scope.parent_popup.is_null())
        if (const auto parent_heading = read_menu_root_heading(ctx, scope.parent_popup)) heading = *parent_heading;
    store_menu_root_heading(ctx, nav, heading);

    rows(ui);

    // Every row of this pass has reported its width: settle the common width.
    const auto after = load_menu_navigation_by_id(ctx, nav);
    const float new_width = after ? std::max(after->pass_width, state::min_menu_width) : state::min_menu_width;
    const auto mui = current_menu_ui(ctx);
    const bool sizing = mui && mui->sizing;
    // Half a unit of tolerance: going from 180 to 180.4 changes nothing, so rounding in the text
    // layout cannot cause endless repaints.
    if (std::fabs(new_width - previous_width) > 0.5f) {
        set_menu_row_width(ctx, nav, new_width);
        if (sizing) ctx.request_discard("align menu row widths");
        else ctx.request_repaint();
    }

    // A pass about to be repeated must not consume keys or use up the pending move; the repeat
    // would find neither.
    if (sizing || ctx.will_discard()) {
        set_menu_move_code(ctx, nav, kept_move);
        return;
    }
    if (consume_menu_key(ctx, Key::escape)) {
        close_menu_to_button(ctx, scope);
        return;
    }
    const auto record = load_menu_navigation_by_id(ctx, nav).value_or(MenuNavigationState{});
    const Id focused = ctx.focused();
    // Focus on something that is neither the button nor a row, such as a text field in the menu,
    // keeps its arrow keys. Escape was handled above and still closes.
    if (!focused.is_null() && focused != scope.button &&
        std::ranges::none_of(record.rows, [&](const MenuRowEntry& e) { return e.row == focused.value(); }))
        return;

    // These defaults mean one step down, which is why the Down branch below has nothing to do.
    MenuMove move = MenuMove::step;
    bool backwards = false;
    const bool pending = kept_move != state::no_pending_move;
    if (pending) {
        move = static_cast<MenuMove>(kept_move);
    } else if (consume_menu_key(ctx, Key::home)) {
        move = MenuMove::first;
    } else if (consume_menu_key(ctx, Key::end)) {
        move = MenuMove::last;
    } else if (consume_menu_key(ctx, Key::up)) {
        backwards = true;
    } else if (consume_menu_key(ctx, Key::down)) {
    } else if (consume_menu_key(ctx, Key::left)) {
        cancel_focus_move(ctx);
        // Left goes to the previous menu of the bar from a top-level menu, and back to the parent
        // row from a submenu.
        if (scope.parent_popup.is_null()) menu_bar_navigation(ui, scope, true);
        else close_menu_to_button(ctx, scope);
        return;
    } else if (consume_menu_key(ctx, Key::right)) {
        cancel_focus_move(ctx);
        menu_bar_navigation(ui, scope, false);
        return;
    } else {
        return;
    }
    cancel_focus_move(ctx);
    const auto target = pick_menu_target(record.rows, focused.is_null() ? std::nullopt : std::optional<Id>(focused), move, backwards);
    // A pending move that found no row to land on waits for the next pass.
    if (target) focus_menu_item(ctx, *target);
    else if (pending) set_menu_move_code(ctx, nav, kept_move);
    set_menu_keyboard_flag(ctx, nav);
}

// Sets open to true and never to false, so a request the caller already holds survives. The result
// is the row end to start from: Up gives the last row, everything else the first.
MenuMove open_menu_by_key(Ui& ui, const ui_toolkit::Response& button, bool submenu, bool& open) {
    Context& ctx = ui.ctx();
    if (!button.enabled || !window_focused(ctx) || !ctx.has_focus(button.id)) return MenuMove::first;
    // A submenu row answers only to Right; Up and Down are left to the list it sits in.
    if (submenu) {
        if (consume_menu_key(ctx, Key::right)) {
            open = true;
            cancel_focus_move(ctx);
        }
        return MenuMove::first;
    }
    if (consume_menu_key(ctx, Key::up)) {
        open = true;
        cancel_focus_move(ctx);
        return MenuMove::last;
    }
    if (consume_menu_key(ctx, Key::down)) {
        open = true;
        cancel_focus_move(ctx);
    }
    return MenuMove::first;
}

void apply_key_open(Ui& ui, const ui_toolkit::Response& button, bool submenu, Id popup, bool open) {
    if (!open) return;
    Context& ctx = ui.ctx();
    // Focus goes to the button first; the pending move then takes it to a row once the list has
    // registered its rows.
    focus_menu_item(ctx, button.id);
    if (!submenu) {
        open_popup_now(ctx, popup);
    } else {
        ui_toolkit::mark_menu_visible(ctx, popup);
        set_parent_open_item(ctx, popup);
    }
}

void keep_keyboard_submenu_open(Ui& ui, Id submenu_popup, bool keyboard_activated, bool was_open) {
    Context& ctx = ui.ctx();
    const auto rec = load_menu_navigation(ctx, submenu_popup);
    // Leaves the state alone when the pointer drives the submenu, or when activating an already
    // open row may just have changed it.
    if (!rec || !rec->keyboard || rec->pointer || (keyboard_activated && was_open)) return;
    set_parent_open_item(ctx, submenu_popup);
}

}  // namespace zelo_kit::menu
