#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/model/frame_view.hpp"
#include "murrel-quindle/views/shell/menus/menu_contents.hpp"
#include "ui-toolkit/layout.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/i18n/catalog.hpp"
#include "zelo-kit/icon/icon.hpp"

// The startup and export dialog bodies. They only push actions and set the flag the modal
// host reads after the pass; the host closes the dialog.
namespace murrel_quindle::views {

using zelo_kit::icon::Icon;

// The startup dialog's three ways in, top to bottom.
struct StartupOption {
    Icon icon;
    std::string_view title_key;
    std::string_view description_key;
    std::string_view button_key;
    zelo_kit::components::ButtonKind kind;
    Icon leading_icon;
    state::ActionTag action;
};
std::span<const StartupOption> startup_options_table();

// The export dialog's formats in screen order (not ExportKind order).
struct ExportFormatRow {
    Icon icon;
    std::string_view title_key;
    std::string_view description_key;
    std::uint8_t kind;       // ExportKind carried by Export
    bool needs_stems;        // enabled only when the separated stems exist
};
std::span<const ExportFormatRow> export_format_table();

inline constexpr std::size_t recent_files_shown = 4;

// OpenProjectPath for ".murq" / ".json" in any ASCII case, else OpenAudioPath; the path as given.
state::Action recent_file_action(std::string_view path);

void startup_dialog_body(ui_toolkit::Ui& ui, ui_toolkit::Vec2 item_spacing, const zelo_kit::i18n::Catalog& catalog,
                         std::uint8_t& choice, state::ActionList& actions, std::span<const std::string> recent_files);

// Why the session has no separated stems, as a catalogue key: no separation model, separation
// turned off, or not yet transcribed; empty while the stems exist.
std::string_view stems_missing_key(bool has_stems, bool separation_model, bool separation_on);

// The stem rows are disabled without stems and say why (stems_missing: a key of
// stems_missing_key), on the row and to a screen reader.
void export_dialog_body(ui_toolkit::Ui& ui, ui_toolkit::Vec2 item_spacing, const zelo_kit::i18n::Catalog& catalog,
                        std::string_view stems_missing, std::uint8_t& export_flag, state::ActionList& actions);

// The footer's buttons laid out from the right edge: the first one drawn sits rightmost.
void modal_footer_row(ui_toolkit::Ui& ui, const std::function<void(ui_toolkit::Ui&)>& buttons);

// A quiet "common.close" button; the footer of both dialogs.
void footer_close_button(ui_toolkit::Ui& ui, const zelo_kit::i18n::Catalog& catalog, std::uint8_t& footer_close);

// What the settings dialog shows, read from the pass's view model.
struct SettingsValues {
    zelo_kit::theme::AppearanceWord appearance{};
    std::uint8_t locale = 0;         // Locale index
    std::uint8_t chord_display = 0;  // 0 absolute, 1 degree
    bool follow_playhead = false;
    bool audition_on_edit = false;
    bool auto_separate_bass = false;
    // The update client's automatic checks (none while it has not started).
    std::optional<bool> automatic_updates;
    std::string_view automatic_updates_label;
};
struct AutomaticUpdatesRow {
    bool automatic = false;
    std::string_view label;
};
SettingsValues settings_values_of(const state::FrameView& view, std::optional<AutomaticUpdatesRow> updates);

// One segment of the theme or accent row: its label key, icon and the byte it stands for.
struct AppearanceSegment {
    std::string_view label_key;
    Icon icon;
    std::uint8_t value;
};
std::span<const AppearanceSegment> theme_segments();
std::span<const AppearanceSegment> accent_segments();
// The segment shown selected: the one with the word's byte, else Dark (theme) or Teal (accent).
std::size_t theme_segment_of(zelo_kit::theme::AppearanceWord word);
std::size_t accent_segment_of(zelo_kit::theme::AppearanceWord word);
// SetAppearance for a chosen segment: the word with only that byte replaced.
state::Action theme_choice_action(zelo_kit::theme::AppearanceWord word, std::size_t segment);
state::Action accent_choice_action(zelo_kit::theme::AppearanceWord word, std::size_t segment);
// The ten languages in Locale order, by their own names.
std::span<const std::string_view> language_item_names();
std::string product_version_title();

// The three settings sections. Pushes one action per change; the About button also moves the
// dialog flags. A change of the automatic update checks is handed back in `automatic_updates`.
void settings_dialog_body(ui_toolkit::Ui& ui, ui_toolkit::Vec2 item_spacing, const zelo_kit::i18n::Catalog& catalog,
                          const SettingsValues& values, state::ActionList& actions, std::uint8_t& settings_open,
                          std::uint8_t& about_open, std::optional<bool>& automatic_updates);
// The primary "common.done" button of the settings footer.
void settings_done_button(ui_toolkit::Ui& ui, const zelo_kit::i18n::Catalog& catalog, std::uint8_t& footer_close);

}  // namespace murrel_quindle::views
