#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "murrel-quindle/state/model/app_state.hpp"

// Opening, saving, exporting, the demo groove and the transcription start; the native file
// dialogs they ask.
namespace murrel_quindle::state::flows {

// Supersedes the session's jobs and starts a blank session.
void new_blank_session(AppState& state);
// Submits the demo groove job.
void load_demo(AppState& state);
// Closes the startup dialog; asks first when there are unsaved changes (the path waits in the
// committed UI state), else open_path_now.
void open_path(AppState& state, std::string path);
// Opens by extension (".murq"/".json" as a project, else audio) without asking.
void open_path_now(AppState& state, std::string path);
void save_project(AppState& state, const std::filesystem::path& path);
void export_project(AppState& state, std::uint8_t kind);
void start_analysis(AppState& state);
// A file name stem that is safe on every file system.
std::string safe_file_stem(std::string_view name);

// Native dialogs; none when cancelled or unavailable.
std::optional<std::string> open_audio_dialog(AppState& state);
std::optional<std::string> open_project_dialog(AppState& state);
std::optional<std::filesystem::path> save_project_dialog(AppState& state, std::string_view suggested_name);

}  // namespace murrel_quindle::state::flows
