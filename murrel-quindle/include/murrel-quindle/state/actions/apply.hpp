#pragma once

#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/model/app_state.hpp"

namespace murrel_quindle::state {

// Applies the records in order, each completely before the next. A tag without an operation
// does nothing.
void apply_actions(AppState& state, ActionList& actions);
void apply_action(AppState& state, const Action& action);
// What the unsaved-changes question held back (quit, demo, new, the held path), done now; the
// question is over either way.
void carry_out_pending(AppState& state);
void cancel_pending(AppState& state);

}  // namespace murrel_quindle::state
