#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "murrel-quindle/state/flows/file_names.hpp"
#include "murrel-quindle/state/model/app_state.hpp"

// Opening, saving, exporting, the demo groove and the transcription start. Each checks its
// preconditions, installs the job the status bar shows and submits it to the engine worker;
// the result comes back as an engine event.
namespace murrel_quindle::state::flows {

// Closes the startup dialog; with unsaved changes the path waits for the unsaved-changes
// dialog, else open_path_now.
void open_path(AppState& state, std::string path);
// Opens by extension (".murq" and ".json" as a project, everything else as audio), never asking.
void open_path_now(AppState& state, const std::filesystem::path& path);
void open_audio_file(AppState& state, const std::filesystem::path& path);
void open_project_path(AppState& state, const std::filesystem::path& path);

void new_blank_session(AppState& state);
// Through the worker when there is one, else at once.
void load_demo(AppState& state);
void load_demo_now(AppState& state);

// Starts the transcription of the current audio; nothing while a job runs.
void start_analysis(AppState& state);

// Kind 0 MIDI, 1 PDF tab, 2 text tab, 3 bass WAV, 4 backing WAV (others read as 0): the save
// dialog with a suggested name, then the export job.
void export_project(AppState& state, std::uint8_t kind);
// Packs the session into a bundle at the path.
void save_project(AppState& state, const std::filesystem::path& path);
// Save writes the session's own bundle without asking where (a project opened from an older
// plain JSON file is saved as a new bundle, never into the JSON).
bool saves_in_place(const Session& session);
// Save (the project path when it is a bundle, else the dialog) and Save As (always the dialog).
void save_or_save_as(AppState& state, bool save_as);

// True, with a toast, while a job runs.
bool reject_if_busy(AppState& state);

// The open dialogs; a chosen path closes the startup dialog and goes to open_path. A missing
// dialog service is told in a toast.
void open_audio_from_dialog(AppState& state);
void open_project_from_dialog(AppState& state);

}  // namespace murrel_quindle::state::flows
