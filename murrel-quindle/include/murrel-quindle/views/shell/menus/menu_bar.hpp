#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "murrel-quindle/views/shell/menus/menu_contents.hpp"

// The title bar's menu bar: the six top-level menus and what each hands to its rows.
namespace murrel_quindle::views {

// Everything the six menus read in one pass, and where they write.
struct MenuBarValues {
    const Catalog* catalog = nullptr;
    const Session* session = nullptr;
    std::size_t selected_notes = 0;
    std::span<const std::string> recent_files;
    zelo_kit::theme::AppearanceWord appearance{};
    bool can_paste = false;
    bool can_undo = false;
    bool can_redo = false;
    // The newest steps the history takes back and forth ("Set fret").
    std::optional<std::string_view> undo_step, redo_step;
    bool audition_on_edit = false;
    bool play_starting = false;  // a pressed Play waits for the synth lane
    bool auto_separate = false;
    std::uint8_t locale = 0;
    // The pass's dialog flags.
    std::uint8_t* settings_open = nullptr;
    std::uint8_t* about_open = nullptr;
    std::uint8_t* export_open = nullptr;
    std::uint8_t* shortcuts_open = nullptr;
    state::ActionList* actions = nullptr;
    std::function<void(Ui&)> update_row;
};

void file_menu_button(Ui& ui, const MenuBarValues& values);
void edit_menu_button(Ui& ui, const MenuBarValues& values);
void playback_menu_button(Ui& ui, const MenuBarValues& values);
void analysis_menu_button(Ui& ui, const MenuBarValues& values);
void view_menu_button(Ui& ui, const MenuBarValues& values);
void help_menu_button(Ui& ui, const MenuBarValues& values);
// The six entries in bar order.
void menu_bar_entries(Ui& ui, const MenuBarValues& values);

// The kit's menu bar over the six entries, in the compact bar-row and popup styles of the
// current theme.
void run_app_menu_bar(Ui& ui, const MenuBarValues& values);

// The six translated titles, in bar order, and the width the bar needs: each title's width
// in the button font plus 14, plus 1 per gap, plus 28.
std::array<std::string_view, 6> menu_titles(const Catalog& catalog);
float menu_bar_reserved_width(Ui& ui, const Catalog& catalog);

// The caption left of the menu bar: glyph, product name, then " · " and the document name
// with its unsaved mark when there is room. True when the glyph was clicked. The glyph opens
// About: `glyph_name` says so to assistive tools.
bool paint_title_caption(Ui& ui, std::string_view document_name, bool unsaved, float reserved_width, std::string_view glyph_name);

}  // namespace murrel_quindle::views
