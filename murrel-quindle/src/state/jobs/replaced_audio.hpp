#pragma once

#include <string_view>

#include "murrel-quindle/state/model/app_state.hpp"

namespace murrel_quindle::state {

// Once an open has passed its checks and starts decoding the new song (the worker's stage
// "Decoding …"), the old session's song and stems go: holding both doubles the peak. The old
// notes stay on screen until the new session arrives; an open refused before that point (a
// missing or damaged file, a project that does not read, too little memory) leaves the old
// session whole.
void release_replaced_audio(AppState& state, std::string_view stage);

}  // namespace murrel_quindle::state
