#include "murrel-quindle/state/actions/edit.hpp"

namespace murrel_quindle::state::edit {

// Note edits are not wired up yet: the records are accepted and change nothing.
void apply_edit_action(AppState&, const Action&) {}

}  // namespace murrel_quindle::state::edit
