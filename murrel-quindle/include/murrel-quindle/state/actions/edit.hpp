#pragma once

#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/model/app_state.hpp"

// Note edits (tags 34 to 64, Undo and Redo included) with their undo labels.
namespace murrel_quindle::state::edit {

void apply_edit_action(AppState& state, const Action& action);

}  // namespace murrel_quindle::state::edit
