#pragma once

#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/model/frame_view.hpp"
#include "murrel-quindle/state/model/view_block.hpp"
#include "murrel-quindle/views/actions.hpp"
#include "murrel-quindle/views/frame_input.hpp"

// The views draw from their own frame record and push their own action records: these turn
// the shell's into theirs and theirs back into the shell's, field for field.
namespace murrel_quindle::state {

// Borrows the session, the selection and the recent files of the model for the one pass.
views::FrameView views_frame(const AppViewModel& view);
views::ViewBlock views_block(const UiState& ui);
// What a view may have changed: splits, timeline and piano-roll memory, dialog flags.
void take_views_block(UiState& ui, views::ViewBlock block);
Action from_views_action(const views::Action& action);

}  // namespace murrel_quindle::state
