#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "murrel-quindle-engine/domain/session/session.hpp"
#include "murrel-quindle/state/actions/action.hpp"
#include "ui-toolkit/input.hpp"
#include "zelo-kit/i18n/catalog.hpp"
#include "zelo-kit/menu/behavior_menu.hpp"
#include "zelo-kit/theme/palette.hpp"

// What every row of the application's menus follows: a catalogue label, the shortcut hint,
// the enabled and checked rules, and exactly one action when chosen.
namespace murrel_quindle::views {

using Session = murrel_quindle_engine::domain::session::Session;
using ui_toolkit::Key;
using ui_toolkit::Modifiers;
using ui_toolkit::Ui;
using zelo_kit::i18n::Catalog;
using zelo_kit::menu::MenuItem;
using zelo_kit::menu::MenuScope;

// The two modifier sets of the hints: Command alone and Command with Shift.
inline constexpr Modifiers command_modifier{false, false, false, true};
inline constexpr Modifiers command_shift_modifier{false, false, true, true};

// Flags the menu entries compute from the pass's view of the application.
struct MenuFlags {
    bool has_audio = false;
    bool has_notes = false;
    bool has_selection = false;
    bool loop_on = false;
    bool has_content() const { return has_audio || has_notes; }
};
MenuFlags menu_flags(const Session& session, std::size_t selected_notes);

// A row with the translated label of the key (or a literal), the icon, enabled and checked.
MenuItem app_row(std::string_view label, std::uint8_t icon, bool enabled = true, bool checked = false,
                 std::optional<zelo_kit::primitives::Shortcut> hint = std::nullopt);
zelo_kit::primitives::Shortcut hint(Modifiers modifiers, Key key);

// Draws the row; true when it was chosen (then the menu that holds it has been closed).
// `heard`: what assistive tools hear where the shown label says too little; `busy`: the row's
// command was taken and is still under way.
bool menu_row_clicked(Ui& ui, MenuItem item, std::optional<std::string> heard = std::nullopt, bool busy = false);
// A row that appends the action when chosen.
void action_row(Ui& ui, state::ActionList& actions, MenuItem item, state::Action action,
                std::optional<std::string> heard = std::nullopt, bool busy = false);

// Play / Pause shows Pause while playing and while a pressed Play waits for the synth lane.
std::uint8_t play_pause_icon(bool playing, bool starting);

// The separator between groups of rows.
void menu_separator_line(Ui& ui);

}  // namespace murrel_quindle::views
