#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "murrel-quindle/state/file_dialogs/request.hpp"

namespace murrel_quindle::state::file_dialogs {

inline constexpr std::string_view no_dialog_available =
    "No file dialog is available: install zenity or a desktop portal";

// Names a file of scripted answers for tests: one line per dialog, a path or "cancel".
inline constexpr const char* answers_variable = "MURREL_QUINDLE_DIALOG_ANSWERS";

struct FileDialogError {
    std::string text;
    const std::string& message() const { return text; }
};

// A chosen path, none when the user cancelled, or why no dialog could be shown.
using DialogAnswer = std::expected<std::optional<std::filesystem::path>, FileDialogError>;

// Shows native file dialogs: the desktop portal when the session bus offers one, else a
// zenity or kdialog process. A call returns once the user has answered.
class FileDialogs {
public:
    // The desktop's dialogs.
    FileDialogs() = default;
    // The desktop's dialogs, or the scripted answers the test variable names.
    static FileDialogs from_environment();
    // Answers in order (none = cancel); once they run out every dialog is cancelled.
    static FileDialogs scripted(std::vector<std::optional<std::string>> answers);

    DialogAnswer show(const DialogRequest& request);

    // The requests shown so far, oldest first (scripted dialogs only).
    const std::vector<DialogRequest>& shown() const { return shown_; }

private:
    bool scripted_ = false;
    std::vector<std::optional<std::string>> answers_;
    std::size_t next_answer_ = 0;
    std::vector<DialogRequest> shown_;
};

// Scripted answers as the test file holds them; a missing file gives no answers.
std::vector<std::optional<std::string>> parse_scripted_answers(std::string_view text);

DialogAnswer open_audio_dialog(FileDialogs& dialogs);
DialogAnswer open_project_dialog(FileDialogs& dialogs);
DialogAnswer save_project_dialog(FileDialogs& dialogs, std::string_view suggested_name);
DialogAnswer export_pdf_dialog(FileDialogs& dialogs, std::string_view suggested_name);
DialogAnswer export_wav_dialog(FileDialogs& dialogs, std::string_view title, std::string_view suggested_name);
DialogAnswer export_midi_dialog(FileDialogs& dialogs, std::string_view suggested_name);
DialogAnswer export_text_dialog(FileDialogs& dialogs, std::string_view suggested_name);

}  // namespace murrel_quindle::state::file_dialogs
