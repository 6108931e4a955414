#pragma once

#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/model/frame_view.hpp"
#include "murrel-quindle/state/model/view_block.hpp"
#include "ui-toolkit/layout.hpp"

// The window's title bar: the caption, the application's menu bar and the window controls,
// drawn in every pass. The menus write only the dialog flags of the pass's UiState copy and
// append to the pass's action list.
namespace murrel_quindle::views {

// The kit's menu bar with the six menus over the pass's view of the application.
void main_menu_bar(ui_toolkit::Ui& ui, const state::AppViewModel& view, state::UiState& block, state::ActionList& actions);

// The title bar across the top of the Ui: a glyph click opens About; the close control
// appends Quit (after ShowAbout when both happen in one pass). Minimize and maximize act on
// the window themselves.
void title_bar_menu_row(ui_toolkit::Ui& ui, const state::AppViewModel& view, state::UiState& block, state::ActionList& actions);

}  // namespace murrel_quindle::views
