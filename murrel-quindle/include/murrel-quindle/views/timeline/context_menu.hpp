#pragma once

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include <functional>
#include <optional>

#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/response.hpp"

// The menu a secondary click on a timeline note opens.
namespace murrel_quindle::views {

using murrel_quindle_engine::domain::note::BassNote;

inline constexpr float note_menu_width = 216, note_menu_height = 224;

// Where the menu sits so that it stays on the screen.
ui_toolkit::Vec2 note_context_menu_pos(ui_toolkit::Vec2 anchor, ui_toolkit::Rect screen);

// One row of the menu as drawn: its label key, icon, button kind and what it pushes.
struct NoteMenuRow {
    const char* key;
    std::uint8_t icon;  // 230: none
    std::uint8_t kind;  // 0 primary, 2 quiet, 3 soft danger
    Action action;
    bool separator_before = false;
};
// The rows for a note in order: audition, same-pitch string, six techniques, duplicate, delete.
std::vector<NoteMenuRow> note_context_menu_rows(const BassNote& note);

// The note the Menu key (or Shift+F10) opens the menu on: the inspected note, or the
// earliest selected one; none without a selection.
const BassNote* note_menu_target(const FrameView& view);
// A focused canvas answers the Menu key and Shift+F10 (taken from the input) with the menu of
// the note the keys picked, placed under its rectangle (or inside the canvas when it is not
// shown there). True when the menu opened.
bool open_note_menu_from_keys(ui_toolkit::Ui& ui, const ui_toolkit::Response& canvas, const FrameView& view,
                              TimelineInteraction& st, const std::function<std::optional<ui_toolkit::Rect>(const BassNote&)>& note_rect);

// The menu content; sets close when a row fired.
void note_context_menu(ui_toolkit::Ui& ui, Locale locale, ActionList& actions, const BassNote& note, bool& close);
// Step 7 of the canvas: shows the menu while its note exists.
void show_note_context_menu(ui_toolkit::Context& ctx, const FrameView& view, TimelineInteraction& st, ActionList& actions);

}  // namespace murrel_quindle::views
