#pragma once

#include <string>

#include "murrel-quindle/state/model/app_state.hpp"

namespace murrel_quindle::state {

// Copies theme, accent, chord display and follow playhead into the record and writes the file.
// A failed write is neither shown nor retried; the values stay in force for the run.
void save_settings_now(AppState& state);
// To the front of the recent files (at most ten), then save_settings_now.
void add_recent_file(AppState& state, std::string path);

}  // namespace murrel_quindle::state
