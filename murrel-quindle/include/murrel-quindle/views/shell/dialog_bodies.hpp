#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "murrel-quindle/state/actions/action.hpp"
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

void export_dialog_body(ui_toolkit::Ui& ui, ui_toolkit::Vec2 item_spacing, const zelo_kit::i18n::Catalog& catalog,
                        bool stems_available, std::uint8_t& export_flag, state::ActionList& actions);

// A quiet "common.close" button; the footer of both dialogs.
void footer_close_button(ui_toolkit::Ui& ui, const zelo_kit::i18n::Catalog& catalog, std::uint8_t& footer_close);

}  // namespace murrel_quindle::views
