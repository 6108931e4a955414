/*
 * Common parts of the menus: session state is boiled down to flags, and a row is built by app_row,
 * shown by menu_row_clicked and, when chosen, turned into a queued action by action_row.
 */
#include "murrel-quindle/views/shell/menus/menu_rules.hpp"

#include "zelo-kit/menu/behavior_state.hpp"

namespace murrel_quindle::views {

using state::Action;
using state::ActionList;
using state::ActionTag;

MenuFlags menu_flags(const Session& session, std::size_t selected_notes) {
    MenuFlags f;
    f.has_audio = session.audio_metadata.has_value();
    f.has_notes = !session.notes.empty();
    f.has_selection = selected_notes > 0;
    // The region is tested first, so an absent loop reads as off, like a present but disabled one.
    f.loop_on = session.loop_region && session.loop_region->enabled;
    return f;
}

zelo_kit::primitives::Shortcut hint(Modifiers modifiers, Key key) { return {modifiers, key}; }

MenuItem app_row(std::string_view label, std::uint8_t icon, bool enabled, bool checked,
                 std::optional<zelo_kit::primitives::Shortcut> shortcut) {
    MenuItem item = zelo_kit::menu::menu_label(label);
    item.shortcut = shortcut;
    item.enabled = enabled;
    item.checked = checked;
    item.icon = static_cast<zelo_kit::icon::Icon>(icon);
    return item;
}

bool menu_row_clicked(Ui& ui, MenuItem item, std::optional<std::string> heard, bool busy) {
    // Read before the move below, which gives item away.
    const bool enabled = item.enabled;
    const auto response = zelo_kit::menu::show_menu_row(ui, enabled, std::move(item));
    if (heard || busy)
        ui.ctx().access_node(
            response.id,
            [&](ui_toolkit::AccessNode& n) {
                if (heard) n.label = std::move(*heard);
                // Can only add the busy state; one already set on the node stays.
                n.busy = n.busy || busy;
            },
            response.access_parent);
    // A disabled row counts as not chosen and leaves the menus open.
    if (!enabled || !response.chosen()) return false;
    zelo_kit::menu::close_all_popups(ui.ctx());
    return true;
}

void action_row(Ui& ui, ActionList& actions, MenuItem item, Action action, std::optional<std::string> heard, bool busy) {
    if (menu_row_clicked(ui, std::move(item), std::move(heard), busy)) state::push_action(actions, std::move(action));
}

// Switches as soon as a start is pending, before playback itself reports playing.
std::uint8_t play_pause_icon(bool playing, bool starting) { return playing || starting ? 105 : 104; }

void menu_separator_line(Ui& ui) { zelo_kit::menu::menu_separator(ui); }

}  // namespace murrel_quindle::views
