#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui-toolkit/input.hpp"

// Every key the window's shortcut handler answers, as the shortcuts dialog lists it: one row
// per entry of the dialog, with the key presses the row stands for. The dialog is built from
// this table, and a test holds the handler to it.
namespace murrel_quindle::state {

enum class ShortcutGroup : std::uint8_t { playback, editing, file };

// One key press a row stands for. Shift and Alt: none means either.
struct ShortcutChord {
    ui_toolkit::Key key;
    bool command = false;
    std::optional<bool> shift = false;
    std::optional<bool> alt = false;
};

struct ShortcutRow {
    ShortcutGroup group;
    std::string_view keys;       // as the dialog shows them: "Cmd+Z", "Up / Down", "L / [ / ]"
    std::string_view label_key;  // catalogue key of the row's label
    std::vector<ShortcutChord> chords;
    // Answered by a control, not the handler: the focused timeline or piano roll, the menu bar.
    bool elsewhere = false;
};

std::span<const ShortcutRow> shortcut_rows();
// The row a key press belongs to, none when no row stands for it.
const ShortcutRow* shortcut_row_of(ui_toolkit::Key key, const ui_toolkit::Modifiers& modifiers);

}  // namespace murrel_quindle::state
