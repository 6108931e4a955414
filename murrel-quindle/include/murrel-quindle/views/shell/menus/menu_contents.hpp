#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "murrel-quindle/views/shell/menus/menu_rules.hpp"

// The rows of the application's fifteen menus. Each contents function runs inside the kit's
// menu list behaviour with the scope its popup button hands it and the values its entry
// computed for this pass; a chosen row appends one action.
namespace murrel_quindle::views {

// --- File and Edit ---
struct FileMenuValues {
    const Catalog* catalog = nullptr;
    std::span<const std::string> recent_files;
    bool has_content = false;
    std::uint8_t* export_open = nullptr;  // the pass's dialog flag
    state::ActionList* actions = nullptr;
};
void file_menu_contents(Ui& ui, const MenuScope& scope, const FileMenuValues& values);
void recent_menu_contents(Ui& ui, const MenuScope& scope, std::span<const std::string> recent_files, const Catalog& catalog,
                          state::ActionList& actions);
// The text after the last "/" or "\" (the whole path without either).
std::string_view recent_file_label(std::string_view path);
// Ends, ignoring ASCII case, in ".murq" or ".json".
bool recent_file_is_project(std::string_view path);
inline constexpr std::size_t recent_rows_shown = 8;

struct EditMenuValues {
    const Catalog* catalog = nullptr;
    bool can_paste = false;
    bool can_undo = false;
    bool can_redo = false;
    bool has_selection = false;
    bool has_notes = false;
    state::ActionList* actions = nullptr;
    std::optional<std::string_view> undo_step, redo_step;  // heard with Undo and Redo
};
void edit_menu_contents(Ui& ui, const MenuScope& scope, const EditMenuValues& values);

// --- Playback and Analysis ---
struct PlaybackMenuValues {
    const Catalog* catalog = nullptr;
    const Session* session = nullptr;
    bool has_content = false;
    bool loop_on = false;
    bool audition_on_edit = false;
    state::ActionList* actions = nullptr;
    bool play_starting = false;  // a pressed Play waits for the synth lane
};
void playback_menu_contents(Ui& ui, const MenuScope& scope, const PlaybackMenuValues& values);
void loop_menu_contents(Ui& ui, const MenuScope& scope, const Catalog& catalog, bool loop_on, bool has_content,
                        state::ActionList& actions, const Session& session);
void speed_menu_contents(Ui& ui, const MenuScope& scope, const Session& session, state::ActionList& actions);
void pitch_menu_contents(Ui& ui, const MenuScope& scope, const Session& session, state::ActionList& actions);
inline constexpr double speed_presets[] = {0.5, 0.75, 0.85, 1.0, 1.15, 1.25, 1.5};
inline constexpr int pitch_presets[] = {-6, -4, -2, -1, 0, 1, 2, 4, 6};
std::string speed_label(double preset);  // "0.50×"
std::string pitch_label(int semitones);  // "-6 st", "0 st", "+4 st"

struct AnalysisMenuValues {
    const Catalog* catalog = nullptr;
    const Session* session = nullptr;
    bool has_audio = false;
    bool auto_separate = false;
    state::ActionList* actions = nullptr;
};
void analysis_menu_contents(Ui& ui, const MenuScope& scope, const AnalysisMenuValues& values);
void tuning_menu_contents(Ui& ui, const MenuScope& scope, const Session& session, state::ActionList& actions);

// --- View and Help ---
struct ViewMenuValues {
    const Catalog* catalog = nullptr;
    const Session* session = nullptr;
    zelo_kit::theme::AppearanceWord appearance{};
    std::uint8_t locale = 0;
    state::ActionList* actions = nullptr;
};
void view_menu_contents(Ui& ui, const MenuScope& scope, const ViewMenuValues& values);
void theme_menu_contents(Ui& ui, const MenuScope& scope, const Catalog& catalog, std::uint8_t& mode, std::uint8_t& density,
                         std::uint8_t& reduced_motion, std::uint8_t& accent, state::ActionList& actions);
void accent_menu_contents(Ui& ui, const MenuScope& scope, const Catalog& catalog, std::uint8_t& mode, std::uint8_t& density,
                          std::uint8_t& reduced_motion, std::uint8_t& accent, state::ActionList& actions);
void chord_display_menu_contents(Ui& ui, const MenuScope& scope, const Catalog& catalog, const Session& session,
                                 state::ActionList& actions);
void language_menu_contents(Ui& ui, const MenuScope& scope, std::uint8_t locale, state::ActionList& actions);
// The languages' own names in locale order; never translated.
inline constexpr std::string_view language_names[] = {"English", "简体中文", "繁體中文", "日本語",   "한국어",
                                                      "Deutsch", "Español",  "Français", "Português", "Русский"};

struct HelpMenuValues {
    const Catalog* catalog = nullptr;
    std::uint8_t* settings_open = nullptr;
    std::uint8_t* about_open = nullptr;
    std::uint8_t* shortcuts_open = nullptr;
    state::ActionList* actions = nullptr;
    // The update client's own row, drawn first when it has registered (its result is ignored).
    std::function<void(Ui&)> update_row;
};
void help_menu_contents(Ui& ui, const MenuScope& scope, const HelpMenuValues& values);

}  // namespace murrel_quindle::views
