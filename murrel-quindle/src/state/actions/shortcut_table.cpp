/*
 * Builds the table of keyboard shortcuts and finds the row that a key press belongs to. Each row
 * joins a group, a display text and a text key with the chords that trigger it, so a shortcut list
 * and the key lookup can draw on the same data. Rows are built once, on the first call to
 * shortcut_rows, and shortcut_row_of scans them in order.
 */
#include "murrel-quindle/state/actions/shortcut_table.hpp"

namespace murrel_quindle::state {

using ui_toolkit::Key;
namespace {

// Marks a modifier that may be up or down. Shift and Alt can take it, while the command key is
// always compared exactly.
constexpr std::nullopt_t any = std::nullopt;

ShortcutChord plain(Key k) { return {k, false, false, false}; }
ShortcutChord plain_any(Key k) { return {k, false, any, any}; }
// Shift must be up unless the caller says otherwise, which keeps Cmd+S apart from Cmd+Shift+S.
ShortcutChord cmd(Key k, std::optional<bool> shift = false) { return {k, true, shift, any}; }

std::vector<ShortcutChord> digits() {
    std::vector<ShortcutChord> out;
    // Counts up from num0, so it needs the ten digit keys to be consecutive in the Key enum.
    for (int d = 0; d <= 9; ++d) out.push_back(plain(static_cast<Key>(static_cast<int>(Key::num0) + d)));
    return out;
}

std::vector<ShortcutRow> make_rows() {
    using G = ShortcutGroup;
    // Order matters when two rows accept the same press, because the first one wins. The F10 rows
    // stay apart through Shift: one requires it down, the other up. Question mark is listed both
    // as its own key and as Shift+slash, so either form of the key event matches.
    return {
        {G::playback, "Space", "menu.play_pause", {plain_any(Key::space)}},
        {G::playback, "Home / End", "shortcuts.jump_ends", {plain_any(Key::home), plain_any(Key::end)}},
        {G::playback, "L / [ / ]", "menu.loop_sub",
         {plain_any(Key::l), plain_any(Key::open_bracket), plain_any(Key::close_bracket)}},
        {G::playback, "F", "menu.fit_timeline", {plain_any(Key::f)}},
        {G::playback, "A", "menu.audition_toggle", {plain_any(Key::a)}},
        {G::editing, "0-9", "shortcuts.fret_input", digits()},
        // One row: its text names both the string change and Alt's semitone.
        {G::editing, "Up / Down", "shortcuts.string_transpose", {plain_any(Key::up), plain_any(Key::down)}},
        {G::editing, "Left / Right", "shortcuts.nudge", {plain_any(Key::left), plain_any(Key::right)}},
        {G::editing, "Cmd+Left / Cmd+Right", "shortcuts.step_note", {cmd(Key::left, any), cmd(Key::right, any)}},
        {G::editing, "S", "menu.same_pitch", {plain_any(Key::s)}},
        {G::editing, "Q", "menu.quantize", {plain_any(Key::q)}},
        {G::editing, "Delete / Backspace", "menu.delete", {plain_any(Key::delete_key), plain_any(Key::backspace)}},
        {G::editing, "Escape", "shortcuts.clear_selection", {plain_any(Key::escape)}},
        {G::editing, "Menu / Shift+F10", "timeline.ctx_menu", {plain(Key::context_menu), {Key::f10, false, true, false}}, true},
        {G::editing, "Cmd+A", "menu.select_all", {cmd(Key::a, any)}},
        {G::editing, "Cmd+C", "menu.copy", {cmd(Key::c, any)}},
        {G::editing, "Cmd+X", "menu.cut", {cmd(Key::x, any)}},
        {G::editing, "Cmd+V", "menu.paste", {cmd(Key::v, any)}},
        {G::editing, "Cmd+D", "menu.duplicate", {cmd(Key::d, any)}},
        {G::editing, "Cmd+Z", "menu.undo", {cmd(Key::z)}},
        {G::editing, "Cmd+Shift+Z / Cmd+Y", "menu.redo", {cmd(Key::z, true), cmd(Key::y, any)}},
        {G::file, "Cmd+N", "menu.new_blank", {cmd(Key::n, any)}},
        {G::file, "Cmd+O", "menu.open_audio", {cmd(Key::o)}},
        {G::file, "Cmd+Shift+O", "menu.open_project", {cmd(Key::o, true)}},
        {G::file, "Cmd+S", "menu.save_project", {cmd(Key::s)}},
        {G::file, "Cmd+Shift+S", "menu.save_project_as", {cmd(Key::s, true)}},
        {G::file, "Cmd+E", "menu.export", {cmd(Key::e, any)}},
        {G::file, "Cmd+,", "menu.settings", {cmd(Key::comma, any)}},
        {G::file, "F10", "shortcuts.menu_bar", {plain(Key::f10)}, true},
        {G::file, "?", "menu.shortcuts", {plain_any(Key::question_mark), {Key::slash, false, true, any}}},
        {G::file, "Cmd+Q", "menu.quit", {cmd(Key::q, any)}},
    };
}

// An empty shift or alt accepts both states. For Cmd+Shift+Z the undo chord fails on shift being
// false, and the redo chord matches.
bool matches(const ShortcutChord& c, Key key, const ui_toolkit::Modifiers& m) {
    return c.key == key && c.command == m.command && (!c.shift || *c.shift == m.shift) && (!c.alt || *c.alt == m.alt);
}

}  // namespace

std::span<const ShortcutRow> shortcut_rows() {
    // A function-local static is built on first use and lives until the program ends, so the span
    // and pointers to its rows stay usable after the call.
    static const std::vector<ShortcutRow> rows = make_rows();
    return rows;
}

const ShortcutRow* shortcut_row_of(Key key, const ui_toolkit::Modifiers& modifiers) {
    for (const ShortcutRow& row : shortcut_rows())
        for (const ShortcutChord& c : row.chords)
            if (matches(c, key, modifiers)) return &row;
    // Null means that no row claims this press with these modifiers, so callers must check before
    // using the result.
    return nullptr;
}

}  // namespace murrel_quindle::state
