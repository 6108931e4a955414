#pragma once

#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/model/app_state.hpp"

namespace murrel_quindle::state {

// Applies the records in order, each completely before the next. A tag without an operation
// does nothing.
void apply_actions(AppState& state, ActionList& actions);
void apply_action(AppState& state, const Action& action);

}  // namespace murrel_quindle::state
