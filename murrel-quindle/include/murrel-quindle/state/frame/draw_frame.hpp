#pragma once

#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/model/frame_view.hpp"
#include "murrel-quindle/state/model/view_block.hpp"
#include "ui-toolkit/layout.hpp"
#include "zelo-kit/dialogs/shortcuts/shortcuts_dialog.hpp"
#include "zelo-kit/i18n/catalog.hpp"

// One GUI pass of the window, drawn in a fixed order: title bar with menus, status bar,
// workbench, resize edges, modals, toasts. Nothing here changes the application state: the
// pass edits its ViewBlock copy and returns the actions it made.
namespace murrel_quindle::state {

ActionList draw_frame(ui_toolkit::Ui& root, const FrameView& view, UiState& block);

// Startup, export, settings, shortcuts, About, then the unsaved-changes question.
void show_app_modals(ui_toolkit::Ui& root, const FrameView& view, UiState& block, ActionList& actions);

// The toasts, over the lower right corner of the piano roll as this pass drew it (the
// window's top-right corner before there is one); a closed toast appends DismissToast.
void toast_overlay(ui_toolkit::Ui& root, const FrameView& view, const UiState& block, ActionList& actions);

// Help › Keyboard Shortcuts: the shortcut table's rows in its three groups, in the catalogue's
// language.
zelo_kit::dialogs::ShortcutsDialog shortcuts_dialog_options(const zelo_kit::i18n::Catalog& catalog);

// The bottom panel with the main and right status texts.
void show_status_bar(ui_toolkit::Ui& root, const FrameView& view);

}  // namespace murrel_quindle::state
