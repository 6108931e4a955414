/*
 * Holds what menus and menu bars must remember between passes and frames, as records in the
 * context's memory, together with the focus, key and pointer helpers that work on them. A
 * MenuUiScope pushes the menu being built onto a stack, and code running inside it finds its
 * parent or root menu there. Navigation records are addressed by a navigation id derived from the
 * popup or bar id, so callers must pass the kind of id each function names. One shared record
 * names the open popup, while open submenus hang off it as open items. Focus and key helpers stamp
 * their records with frame and pass, because a frame may be run through more than once.
 */
#include "zelo-kit/menu/behavior_state.hpp"

#include <algorithm>
#include <cmath>

#include "ui-toolkit/menu_state.hpp"
#include "zelo-kit/input/queries.hpp"

namespace zelo_kit::menu {

using ui_toolkit::Memory;

namespace {

// The key has no popup id mixed in, so menus sharing one context memory share a single stack.
Id menu_ui_stack_key() { return Id::from_name("zelo-menu-ui-stack"); }
Id open_popup_key() { return Id::from_name("zelo-menu-open-popup"); }

// The last focus a menu gave in this frame: a repeated pass starts from the frame's
// committed focus, so the menus hand it out again.
struct FocusLatch {
    Id id{};
    std::uint64_t frame = 0;
    int pass = 0;
};
Id focus_latch_key() { return Id::from_name("zelo-menu-focus-latch"); }

// Keys handed to menus during one frame, each with the pass that took it. consume_menu_key
// replaces the whole record once the frame number differs, so entries do not pile up over time.
struct KeysTaken {
    std::uint64_t frame = 0;
    std::vector<std::pair<ui_toolkit::Key, int>> keys;  // key, pass in frame
};
Id keys_taken_key() { return Id::from_name("zelo-menu-keys-taken"); }

// There is one such record per memory, so opening a popup displaces the one open before. A null id
// means that none is open.
struct OpenPopup {
    Id popup{};
};

// Shared by rows and bar entries; id_field selects the member that holds the id. Disabled entries
// are dropped first, so stepping skips them, and a list without enabled entries yields nothing.
// Moves other than first and last step one place from current and wrap round at the ends.
template <class Entry>
std::optional<Id> pick_among(const std::vector<Entry>& list, std::optional<Id> current, MenuMove move, bool backwards,
                             std::uint64_t Entry::*id_field) {
    std::vector<std::uint64_t> enabled;
    for (const Entry& e : list)
        if (e.enabled) enabled.push_back(e.*id_field);
    if (enabled.empty()) return std::nullopt;
    if (move == MenuMove::first) return Id(enabled.front());
    if (move == MenuMove::last) return Id(enabled.back());
    const auto n = static_cast<std::ptrdiff_t>(enabled.size());
    const auto it = current ? std::ranges::find(enabled, current->value()) : enabled.end();
    // No current item, or one that is disabled or gone: enter the list from the end that the
    // direction starts at.
    if (it == enabled.end()) return Id(backwards ? enabled.back() : enabled.front());
    const std::ptrdiff_t p = it - enabled.begin();
    // Adding n before the remainder keeps it from going negative: with three enabled entries,
    // going back from p = 0 gives (0 - 1 + 3) % 3 = 2, the last one. Forward from p = 2 gives 3 %
    // 3 = 0.
    return Id(enabled[static_cast<std::size_t>(backwards ? (p - 1 + n) % n : (p + 1) % n)]);
}

// Runs fn on the stored record inside one memory write. The starting value carries
// no_pending_move, so setting just a flag or a width on a new record does not also request a move.
template <class F>
void update_navigation(Context& ctx, Id navigation, F&& fn) {
    MenuNavigationState fresh;
    fresh.pending_move = state::no_pending_move;
    ctx.memory_write([&](Memory& m) { m.update<MenuNavigationState>(navigation, fresh, std::forward<F>(fn)); });
}

template <class F>
void update_bar(Context& ctx, Id bar_navigation, F&& fn) {
    ctx.memory_write([&](Memory& m) { m.update<MenuBarNavigationState>(bar_navigation, MenuBarNavigationState{}, std::forward<F>(fn)); });
}

}  // namespace

ui_toolkit::LayerId popup_layer(Id popup) { return {ui_toolkit::Order::foreground, popup}; }

// --- the menu Ui ---

MenuUiScope::MenuUiScope(Context& ctx, MenuUi ui) : ctx_(ctx) {
    // The destructor pops whatever is on top, so scopes must be destroyed in the reverse order of
    // their creation; a scope kept alive past an outer one would leave the wrong menu current.
    ctx_.memory_write([&](Memory& m) {
        m.update<std::vector<MenuUi>>(menu_ui_stack_key(), {}, [&](auto& stack) { stack.push_back(std::move(ui)); });
    });
}

MenuUiScope::~MenuUiScope() {
    ctx_.memory_write([](Memory& m) {
        if (auto* stack = m.find<std::vector<MenuUi>>(menu_ui_stack_key()); stack && !stack->empty()) stack->pop_back();
    });
}

// Returns a copy of the innermost entry, so the result stays usable after its scope has popped the
// stack.
std::optional<MenuUi> current_menu_ui(const Context& ctx) {
    return ctx.memory_read([](const Memory& m) -> std::optional<MenuUi> {
        const auto* stack = m.peek<std::vector<MenuUi>>(menu_ui_stack_key());
        if (!stack || stack->empty()) return std::nullopt;
        return stack->back();
    });
}

// Looks at the innermost entry alone: a different kind of Ui nested in a menu popup gives false,
// even though root_menu_popup still finds that menu.
bool inside_menu_popup(const Context& ctx) {
    const auto ui = current_menu_ui(ctx);
    return ui && ui->kind == MenuUiKind::menu;
}

std::optional<Id> root_menu_popup(const Context& ctx) {
    return ctx.memory_read([](const Memory& m) -> std::optional<Id> {
        const auto* stack = m.peek<std::vector<MenuUi>>(menu_ui_stack_key());
        if (!stack) return std::nullopt;
        // Outer scopes were pushed first, so the first entry of kind menu is the outermost menu
        // popup; entries of other kinds before it are passed over.
        for (const MenuUi& u : *stack)
            if (u.kind == MenuUiKind::menu) return u.id;
        return std::nullopt;
    });
}

// --- records of one menu ---

std::optional<MenuNavigationState> load_menu_navigation(const Context& ctx, Id popup) {
    return load_menu_navigation_by_id(ctx, navigation_id(popup));
}

std::optional<MenuNavigationState> load_menu_navigation_by_id(const Context& ctx, Id navigation) {
    return ctx.memory_get<MenuNavigationState>(navigation);
}

std::optional<MenuNavigationState> load_parent_menu_navigation(const Context& ctx) {
    const auto ui = current_menu_ui(ctx);
    if (!ui) return std::nullopt;
    return load_menu_navigation(ctx, ui->id);
}

void store_menu_navigation_by_id(Context& ctx, Id navigation, MenuNavigationState record) {
    ctx.memory_put<MenuNavigationState>(navigation, std::move(record));
}

// Switches both mode flags and stores the move in one update, so a reader cannot see the new mode
// with the old move.
void set_menu_keyboard_mode(Context& ctx, Id navigation, MenuMove move) {
    update_navigation(ctx, navigation, [&](MenuNavigationState& s) {
        s.keyboard = true;
        s.pointer = false;
        s.pending_move = static_cast<std::uint8_t>(move);
    });
}

// Leaves the pointer flag and any pending move as they are, unlike set_menu_keyboard_mode.
void set_menu_keyboard_flag(Context& ctx, Id navigation) {
    update_navigation(ctx, navigation, [](MenuNavigationState& s) { s.keyboard = true; });
}

void set_menu_move_code(Context& ctx, Id navigation, std::uint8_t move) {
    update_navigation(ctx, navigation, [&](MenuNavigationState& s) { s.pending_move = move; });
}

void set_menu_row_width(Context& ctx, Id navigation, float width) {
    update_navigation(ctx, navigation, [&](MenuNavigationState& s) { s.width = width; });
}

// Takes the popup id, not the navigation id that the setters above expect. A pending move is left
// in place.
void mark_menu_pointer_mode(Context& ctx, Id popup) {
    update_navigation(ctx, navigation_id(popup), [](MenuNavigationState& s) {
        s.keyboard = false;
        s.pointer = true;
    });
}

void register_menu_row(Context& ctx, Id navigation, std::uint64_t pass, const ui_toolkit::Response& row) {
    state::register_menu_row(ctx, navigation, pass, row);
}

// Reports a width for the given pass, whereas set_menu_row_width writes the width field of the
// navigation record directly.
void set_menu_highlight(Context& ctx, Id navigation, std::uint64_t pass, float width) {
    state::note_menu_row_width(ctx, navigation, pass, width);
}

std::optional<Id> read_menu_root_heading(const Context& ctx, Id popup) {
    const auto heading = state::load_menu_root_heading(ctx, popup);
    if (!heading) return std::nullopt;
    return Id(*heading);
}

void store_menu_root_heading(Context& ctx, Id navigation, Id heading) {
    ctx.memory_put(root_heading_id(navigation), state::MenuRootHeading{heading.value()});
}

std::optional<MenuNavigationState> clone_menu_navigation(const std::optional<MenuNavigationState>& record) { return record; }
std::optional<MenuBarNavigationState> clone_menu_bar_navigation(const std::optional<MenuBarNavigationState>& record) {
    return record;
}

// --- records of one bar ---

std::optional<MenuBarNavigationState> load_menu_bar_navigation(const Context& ctx, Id bar_navigation) {
    return ctx.memory_get<MenuBarNavigationState>(bar_navigation);
}

void store_menu_bar_navigation_by_id(Context& ctx, Id bar_navigation, MenuBarNavigationState record) {
    ctx.memory_put<MenuBarNavigationState>(bar_navigation, std::move(record));
}

// Leaves a request to open the menu of this button; take_menu_bar_open_request picks it up. A
// later request overwrites one not yet taken.
void store_menu_bar_navigation(Context& ctx, Id bar_navigation, Id button) {
    update_bar(ctx, bar_navigation, [&](MenuBarNavigationState& s) { s.open_next = button.value(); });
}

// Entries are appended in call order, and that is the order in which pick_menu_target steps
// through such a list.
void register_menu_bar_entry(Context& ctx, Id bar, const ui_toolkit::Response& button) {
    update_bar(ctx, bar_navigation_id(bar),
               [&](MenuBarNavigationState& s) { s.menus.push_back({button.id.value(), button.enabled}); });
}

// Hands the request to the button it names and clears it in the same write, so it opens that menu
// once. Another button asking first gets false and leaves the request standing. Submenus never
// take it, and an open_next of 0 means there is none.
bool take_menu_bar_open_request(Context& ctx, Id bar, bool submenu, Id button) {
    if (submenu) return false;
    bool taken = false;
    ctx.memory_write([&](Memory& m) {
        auto* rec = m.find<MenuBarNavigationState>(bar_navigation_id(bar));
        if (!rec || rec->open_next == 0 || rec->open_next != button.value()) return;
        rec->open_next = 0;
        taken = true;
    });
    return taken;
}

// Without a pending switch the result is a default record; otherwise the flag tells a switch
// already done from one still deferred.
BarSwitchRecord menu_bar_switch_of(const Context& ctx, Id bar) {
    const auto rec = load_menu_bar_navigation(ctx, bar_navigation_id(bar));
    if (!rec || !rec->pending_switch) return {};
    return {Id(rec->pending_switch->menu), rec->pending_switch->flag ? BarSwitch::done : BarSwitch::deferred};
}

void record_menu_bar_switch(Context& ctx, Id bar_navigation, Id switched_from, Id saved_focus) {
    update_bar(ctx, bar_navigation, [&](MenuBarNavigationState& s) {
        s.left_switch = state::LeftMenuSwitch{switched_from.value(), saved_focus.value()};
    });
}

std::optional<std::vector<MenuBarEntry>> load_menu_bar_complete(const Context& ctx, Id bar_navigation) {
    return state::load_menu_bar_complete(ctx, bar_navigation);
}

// The list goes under an id of its own, apart from the navigation record, so rewriting that record
// leaves the completed list intact.
void store_menu_bar_complete(Context& ctx, Id bar_navigation, const MenuBarNavigationState& record) {
    ctx.memory_put(complete_list_id(bar_navigation), state::MenuBarComplete{record.menus});
}

// Stores the finished list and drops the pending switch in one write, so no reader meets the new
// list together with the old switch. The navigation record is not created if absent.
void commit_menu_bar_complete(Context& ctx, std::vector<MenuBarEntry> list, Id bar_navigation) {
    ctx.memory_write([&](Memory& m) {
        m.put(complete_list_id(bar_navigation), state::MenuBarComplete{std::move(list)});
        if (auto* rec = m.find<MenuBarNavigationState>(bar_navigation)) rec->pending_switch.reset();
    });
}

// --- open popups ---

bool popup_is_open(const Context& ctx, Id popup) {
    const auto open = open_popup(ctx);
    return open && !popup.is_null() && *open == popup;
}

// A missing record and a null id both read as nothing open, which lets close_popup clear the id
// and keep the record.
std::optional<Id> open_popup(const Context& ctx) {
    const auto rec = ctx.memory_get<OpenPopup>(open_popup_key());
    if (!rec || rec->popup.is_null()) return std::nullopt;
    return rec->popup;
}

void open_popup_now(Context& ctx, Id popup) { ctx.memory_put(open_popup_key(), OpenPopup{popup}); }

// The id is compared first, so closing a popup that has already been replaced does not close its
// successor. The open item of the given popup is cleared in either case.
void close_popup(Context& ctx, Id popup) {
    ctx.memory_write([&](Memory& m) {
        if (auto* rec = m.find<OpenPopup>(open_popup_key()); rec && rec->popup == popup) rec->popup = Id{};
    });
    ui_toolkit::close_menu_open_item(ctx, popup);
}

void close_all_popups(Context& ctx) {
    if (const auto open = open_popup(ctx)) close_popup(ctx, *open);
}

void clear_open_item(Context& ctx, Id popup) { ui_toolkit::close_menu_open_item(ctx, popup); }

std::optional<Id> open_item_of(const Context& ctx, Id popup) {
    // menu_open_item takes a non-const Context, hence the cast.
    return ui_toolkit::menu_open_item(const_cast<Context&>(ctx), popup);
}

// Outside a menu popup there is no parent to hold an open item, so a top-level menu leaves nothing
// behind.
void set_parent_open_item(Context& ctx, Id submenu) {
    const auto ui = current_menu_ui(ctx);
    if (!ui || ui->kind != MenuUiKind::menu) return;
    ui_toolkit::set_menu_open_item(ctx, ui->id, submenu);
}

// Follows the open items downwards from popup. If A has B open and B has C, all three are marked
// visible and raised in that order, so the deepest submenu is moved to the top last. The visited
// list ends the walk should an item lead back to a menu already seen.
void keep_menu_chain_open(Context& ctx, Id popup) {
    std::vector<Id> visited;
    Id id = popup;
    while (!id.is_null() && std::ranges::find(visited, id) == visited.end()) {
        visited.push_back(id);
        ui_toolkit::mark_menu_visible(ctx, id);
        ctx.move_to_top(popup_layer(id));
        id = open_item_of(ctx, id).value_or(Id{});
    }
}

// --- small operations ---

std::optional<Id> pick_menu_target(const std::vector<MenuRowEntry>& list, std::optional<Id> current, MenuMove move,
                                   bool backwards) {
    return pick_among(list, current, move, backwards, &MenuRowEntry::row);
}

std::optional<Id> pick_menu_target(const std::vector<MenuBarEntry>& list, std::optional<Id> current, MenuMove move,
                                   bool backwards) {
    return pick_among(list, current, move, backwards, &MenuBarEntry::menu);
}

// Removes matching presses from the input and returns true if the menu should act on them. Several
// presses of one key in a pass are removed together and count as one; releases stay in the queue.
bool consume_menu_key(Context& ctx, ui_toolkit::Key key) {
    // Only a bare key: Alt+Up or Shift+Down on a focused menu title belong to the window's
    // shortcuts, which a plain-key match (it ignores Alt and Shift) would hand to the menu.
    const bool taken = ctx.input([&](ui_toolkit::InputState& in) {
        return std::erase_if(in.events(), [&](const ui_toolkit::Event& e) {
                   const auto* k = std::get_if<ui_toolkit::KeyEvent>(&e);
                   return k && k->pressed && k->key == key && k->modifiers == ui_toolkit::Modifiers{};
               }) > 0;
    });
    if (!taken) return false;
    // A repeated pass sees the frame's keys again; a key a menu acted on in an earlier pass
    // of the frame is only removed.
    const std::uint64_t frame = ctx.frame_nr();
    const int pass = ctx.pass_in_frame();
    bool fresh = true;
    ctx.memory_write([&](Memory& m) {
        m.update<KeysTaken>(keys_taken_key(), KeysTaken{}, [&](KeysTaken& t) {
            // A record from another frame says nothing about this one, so it is started afresh.
            if (t.frame != frame) t = KeysTaken{frame, {}};
            // A key taken in pass 0 is seen again in pass 1: 0 < 1 makes it stale, so the caller
            // gets false although the event is gone. An entry from the current pass does not
            // block.
            for (const auto& [k, p] : t.keys)
                if (k == key && p < pass) fresh = false;
            if (fresh) t.keys.emplace_back(key, pass);
        });
    });
    return fresh;
}

// Menus should move focus through here rather than by request_focus alone, since without the latch
// restore_menu_focus has nothing to hand out in the next pass. The last call in a frame wins.
void focus_menu_item(Context& ctx, Id id) {
    ctx.request_focus(id);
    ctx.request_repaint();
    ctx.memory_put(focus_latch_key(), FocusLatch{id, ctx.frame_nr(), ctx.pass_in_frame()});
}

void restore_menu_focus(Context& ctx) {
    const auto latch = ctx.memory_get<FocusLatch>(focus_latch_key());
    // A latch from an older frame must not pull focus back, and in the pass that set it the
    // request has already been made.
    if (latch && latch->frame == ctx.frame_nr() && latch->pass < ctx.pass_in_frame()) ctx.request_focus(latch->id);
}

// At the root the popup itself closes; in a submenu just the parent's open item is cleared, so the
// parent menu stays up. Focus then returns to the button that opened the menu.
void close_menu_to_button(Context& ctx, const MenuScope& scope) {
    if (scope.parent_popup.is_null()) close_popup(ctx, scope.popup);
    else clear_open_item(ctx, scope.parent_popup);
    mark_menu_pointer_mode(ctx, scope.popup);
    focus_menu_item(ctx, scope.button);
}

void cancel_focus_move(Context& ctx) { ctx.cancel_focus_move(); }

bool pointer_moved(Context& ctx) {
    const auto d = ctx.input([](ui_toolkit::InputState& in) { return in.pointer_delta(); });
    return d.x != 0 || d.y != 0;
}

bool pointer_still(Context& ctx) { return !pointer_moved(ctx); }

// An empty event list also gives true, so callers that need actual movement must ask pointer_moved
// as well.
bool only_pointer_motion_events(Context& ctx) {
    return ctx.input([](ui_toolkit::InputState& in) {
        return std::ranges::all_of(in.events(), [](const ui_toolkit::Event& e) {
            return std::holds_alternative<ui_toolkit::PointerMovedEvent>(e) ||
                   std::holds_alternative<ui_toolkit::PointerGoneEvent>(e);
        });
    });
}

int max_ui_passes(const Context& ctx) { return ctx.max_passes(); }

bool window_focused(Context& ctx) {
    return ctx.input([](ui_toolkit::InputState& in) { return in.window_focused(); });
}

}  // namespace zelo_kit::menu
