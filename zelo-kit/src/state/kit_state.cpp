/*
 * Stores the kit's widget state as typed records in the toolkit's memory, so it outlives the call
 * that wrote it. Functions that take a key use it as the slot itself, while those that take a
 * menu, button or dialog derive the slot from that Id with a fixed suffix. A loader and its writer
 * must therefore agree on both the suffix and the record type. Changes that depend on the stored
 * value run inside one memory_write callback, and a missing record comes back as nullopt or as a
 * named default.
 */
#include "zelo-kit/state/kit_state.hpp"

#include <algorithm>
#include <cmath>

namespace zelo_kit::state {

using ui_toolkit::Memory;

// Functions that take a menu navigation key expect this derived Id; the bare menu Id addresses
// another slot. mark_menu_pointer_mode takes the menu and derives the key itself.
Id menu_navigation_key(Id menu) { return menu.with("zelo-menu-navigation"); }
Id menu_bar_navigation_key(Id bar) { return bar.with("zelo-menu-bar-navigation"); }
// Built from a fixed name and not from a widget's Id, so a context has one such slot.
Id theme_key() { return Id::from_name("zelo-theme"); }
Id window_controls_key() { return Id::from_name("corvane-window-controls-rect"); }

std::optional<MenuNavigationState> load_menu_navigation(const Context& ctx, Id key) {
    return ctx.memory_get<MenuNavigationState>(key);
}

// Adds the row to the menu's record for the running pass. It never creates a record: without one,
// or with one from another pass, the call does nothing, so rows of an older pass cannot mix with
// the current list.
void register_menu_row(Context& ctx, Id key, std::uint64_t pass, const ui_toolkit::Response& row) {
    ctx.memory_write([&](Memory& m) {
        auto* rec = m.find<MenuNavigationState>(key);
        if (!rec || rec->pass != pass) return;
        const std::uint64_t id = row.id.value();
        // A row reported twice in a pass keeps its first position and only refreshes its enabled
        // state, so the list stays in order of first registration.
        auto it = std::ranges::find(rec->rows, id, &MenuRowEntry::row);
        if (it != rec->rows.end()) it->enabled = row.enabled;
        else rec->rows.push_back({id, row.enabled});
    });
}

void note_menu_row_width(Context& ctx, Id key, std::uint64_t pass, float width) {
    ctx.memory_write([&](Memory& m) {
        auto* rec = m.find<MenuNavigationState>(key);
        if (!rec || rec->pass != pass) return;
        // NaN means no width has been noted in this pass. It needs its own branch because
        // std::max(NaN, width) returns NaN and the maximum would never start. Widths 80, 120 and
        // 90 give 80, 120 and 120.
        rec->pass_width = std::isnan(rec->pass_width) ? width : std::max(rec->pass_width, width);
    });
}

// Keyboard and pointer mode are set as opposites here and in mark_menu_pointer_mode. Only this
// function writes the pending move; switching to pointer mode leaves it as it was.
void set_menu_keyboard_mode(Context& ctx, Id key, std::uint8_t move) {
    ctx.memory_write([&](Memory& m) {
        m.update<MenuNavigationState>(key, MenuNavigationState{}, [&](MenuNavigationState& s) {
            s.keyboard = true;
            s.pointer = false;
            s.pending_move = move;
        });
    });
}

void mark_menu_pointer_mode(Context& ctx, Id menu) {
    ctx.memory_write([&](Memory& m) {
        m.update<MenuNavigationState>(menu_navigation_key(menu), MenuNavigationState{}, [](MenuNavigationState& s) {
            s.keyboard = false;
            s.pointer = true;
        });
    });
}

// Reads the record's width and not pass_width, which note_menu_row_width may still be raising
// while rows are reported. The result is min_menu_width when there is no record or the recorded
// width is smaller.
float menu_popup_width(const Context& ctx, Id key) {
    return ctx.memory_read([&](const Memory& m) {
        const auto* rec = m.peek<MenuNavigationState>(key);
        return rec ? std::max(rec->width, min_menu_width) : min_menu_width;
    });
}

// A stored menu value of 0 stands for no heading and reads the same as a missing record.
std::optional<std::uint64_t> load_menu_root_heading(const Context& ctx, Id menu) {
    const auto rec = ctx.memory_get<MenuRootHeading>(menu_navigation_key(menu).with("root-heading"));
    if (!rec || rec->menu == 0) return std::nullopt;
    return rec->menu;
}

std::optional<MenuBarNavigationState> load_menu_bar_navigation(const Context& ctx, Id key) {
    return ctx.memory_get<MenuBarNavigationState>(key);
}

void store_menu_bar_navigation(Context& ctx, Id key, std::uint64_t menu) {
    ctx.memory_write([&](Memory& m) {
        m.update<MenuBarNavigationState>(key, MenuBarNavigationState{}, [&](MenuBarNavigationState& s) { s.open_next = menu; });
    });
}

// nullopt means no list was recorded, which is different from a recorded list with no menus in it.
std::optional<std::vector<MenuBarEntry>> load_menu_bar_complete(const Context& ctx, Id bar_key) {
    auto rec = ctx.memory_get<MenuBarComplete>(bar_key.with("complete"));
    if (!rec) return std::nullopt;
    return std::move(rec->menus);
}

bool load_flag(const Context& ctx, Id key) { return ctx.memory_get<bool>(key).value_or(false); }
// Keeps a flag that was never stored apart from one stored as false, which load_flag folds
// together.
std::optional<bool> load_flag_or(const Context& ctx, Id key) { return ctx.memory_get<bool>(key); }
void store_flag(Context& ctx, Id key, bool value) { ctx.memory_put<bool>(key, value); }
// Writes false and does not remove the record, so load_flag_or reports false afterwards and not
// nullopt.
void clear_flag(Context& ctx, Id key) { ctx.memory_put<bool>(key, false); }
std::optional<bool> take_flag(Context& ctx, Id key) { return ctx.memory_take<bool>(key); }

std::optional<float> load_f32(const Context& ctx, Id key) { return ctx.memory_get<float>(key); }
void store_f32(Context& ctx, Id key, float value) { ctx.memory_put<float>(key, value); }

// The suffix here and in store_copy_feedback_start must stay identical, or the start time is
// written to one slot and looked up in another.
std::optional<double> load_copy_feedback_start(const Context& ctx, Id button) {
    const auto rec = ctx.memory_get<CopyFeedbackStart>(button.with("dk-copy-t0"));
    return rec ? std::optional<double>(rec->seconds) : std::nullopt;
}
void store_copy_feedback_start(Context& ctx, Id button, double seconds) {
    ctx.memory_put(button.with("dk-copy-t0"), CopyFeedbackStart{seconds});
}
std::optional<double> load_shake_start(const Context& ctx, Id dialog) {
    const auto rec = ctx.memory_get<ShakeStart>(dialog.with("dk-shake"));
    return rec ? std::optional<double>(rec->seconds) : std::nullopt;
}

std::optional<std::string> load_shortcut_query(const Context& ctx, Id dialog) {
    auto rec = ctx.memory_get<ShortcutQuery>(dialog.with("dk-sc-query"));
    return rec ? std::optional<std::string>(std::move(rec->text)) : std::nullopt;
}
// Two levels of optional carry three answers: the outer one is empty when no filter was stored,
// the inner one is empty when a filter was stored without a category, and otherwise it holds the
// index.
std::optional<std::optional<std::uint64_t>> load_shortcut_category(const Context& ctx, Id dialog) {
    const auto rec = ctx.memory_get<ShortcutCategory>(dialog.with("dk-sc-cat"));
    if (!rec) return std::nullopt;
    return rec->index;
}
void store_shortcut_filter(Context& ctx, Id dialog, std::string text, std::optional<std::uint64_t> category) {
    // Query and category are written in one callback so the two halves of the filter change
    // together.
    ctx.memory_write([&](Memory& m) {
        m.put(dialog.with("dk-sc-query"), ShortcutQuery{std::move(text)});
        m.put(dialog.with("dk-sc-cat"), ShortcutCategory{category});
    });
}
// Removes both records, so both loaders return nullopt. Storing an empty text and no category
// would instead leave a filter that counts as present.
void clear_shortcut_filter(Context& ctx, Id dialog) {
    ctx.memory_write([&](Memory& m) {
        m.remove<ShortcutQuery>(dialog.with("dk-sc-query"));
        m.remove<ShortcutCategory>(dialog.with("dk-sc-cat"));
    });
}

void store_pending_decision(Context& ctx, Id key, DecisionOutcome outcome) { ctx.memory_put(key, PendingDecision{outcome}); }
// Takes the record out of memory and does not just read it, so one outcome is acted on once. With
// nothing pending the caller gets no_decision.
DecisionOutcome take_pending_decision(Context& ctx, Id key) {
    const auto rec = ctx.memory_take<PendingDecision>(key);
    return rec ? rec->outcome : no_decision;
}
void store_pending_unsaved_choice(Context& ctx, Id key, UnsavedChoice choice) {
    ctx.memory_put(key, PendingUnsavedChoice{choice});
}
UnsavedChoice take_pending_unsaved_choice(Context& ctx, Id key) {
    const auto rec = ctx.memory_take<PendingUnsavedChoice>(key);
    return rec ? rec->choice : no_unsaved_choice;
}

std::optional<SplitDragAnchor> load_split_drag_anchor(const Context& ctx, Id key) {
    return ctx.memory_get<SplitDragAnchor>(key);
}
// The two values are stored as one record because they belong to the same moment of the drag, and
// replacing one alone would shift the anchor.
void store_split_drag_anchor(Context& ctx, Id key, float pointer, float value) {
    ctx.memory_put(key, SplitDragAnchor{pointer, value});
}
void clear_split_drag_anchor(Context& ctx, Id key) { ctx.memory_remove<SplitDragAnchor>(key); }

std::optional<WindowControlsRect> load_window_controls_rect(const Context& ctx) {
    return ctx.memory_get<WindowControlsRect>(window_controls_key());
}
// The frame number travels with the rectangle so a reader can tell how old it is. All callers in a
// context share one slot, and the latest store replaces the earlier one.
void store_window_controls_rect(Context& ctx, std::uint64_t frame, ui_toolkit::Rect rect) {
    ctx.memory_put(window_controls_key(), WindowControlsRect{frame, rect});
}

}  // namespace zelo_kit::state
