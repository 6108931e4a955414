#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "murrel-quindle/state/model/app_state.hpp"

namespace murrel_quindle::state {

// Copies theme, accent, chord display and follow playhead into the record and writes the file.
// A failed write is told once, in a warning toast, and not retried by itself; the values stay
// in force for the run.
void save_settings_now(AppState& state);
// That toast: the file, the cause in plain words, and that the changes last for this run.
std::string settings_save_failure(const std::filesystem::path& file, std::string_view error, Locale locale);
// The warning at start for a settings file that did not read (`error` as read_settings_file
// gives it): which file, what is wrong with it, and that the defaults apply. The defaults speak
// English, as the file that would name another language did not read.
std::string settings_load_failure(const std::filesystem::path& file, std::string_view error);
// To the front of the recent files (at most ten), then save_settings_now.
void add_recent_file(AppState& state, std::string path);

}  // namespace murrel_quindle::state
