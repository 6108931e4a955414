/*
 * Asks the user for a file and returns a path, an empty optional for a cancelled dialog, or an
 * error. Each named function builds its request and passes it to FileDialogs::show, which either
 * plays back scripted answers or asks the desktop. On the desktop the portal is tried first, then
 * zenity and kdialog. from_environment decides which of the two ways is used.
 */
#include "murrel-quindle/state/file_dialogs/file_dialogs.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "murrel-quindle/state/file_dialogs/backends.hpp"

namespace murrel_quindle::state::file_dialogs {
namespace {

bool desktop_is_kde() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // The variable can hold several names separated by colons, so KDE is searched for anywhere in
    // it. Unset means not KDE.
    return desktop && std::string_view(desktop).find("KDE") != std::string_view::npos;
}

// Cancelling is a successful answer without a path, not an error. Only a failed or unavailable
// dialog becomes an error.
DialogAnswer answer_of(const backends::Outcome& outcome) {
    using Kind = backends::Outcome::Kind;
    switch (outcome.kind) {
        case Kind::chosen: return std::optional<std::filesystem::path>(outcome.path);
        case Kind::cancelled: return std::optional<std::filesystem::path>();
        case Kind::failed: return std::unexpected(FileDialogError{"File dialog failed: " + outcome.detail});
        case Kind::unavailable: break;
    }
    return std::unexpected(FileDialogError{std::string(no_dialog_available)});
}

DialogAnswer desktop_dialog(const DialogRequest& request) {
    using Kind = backends::Outcome::Kind;
    backends::Outcome outcome = backends::portal_dialog(request);
    // Only an unavailable backend lets the next one try. A cancelled or failed dialog is final;
    // otherwise cancelling the portal's dialog would open a second one.
    if (outcome.kind != Kind::unavailable) return answer_of(outcome);
    // KDE users get their own dialog first; everyone else zenity.
    std::vector<std::vector<std::string>> programs{backends::zenity_arguments(request),
                                                   backends::kdialog_arguments(request)};
    if (desktop_is_kde()) std::swap(programs[0], programs[1]);
    for (const auto& arguments : programs) {
        outcome = backends::process_dialog(arguments);
        if (outcome.kind != Kind::unavailable) return answer_of(outcome);
    }
    // Reached only when no backend was available, so the answer is the error saying that no dialog
    // can be shown.
    return answer_of(outcome);
}

}  // namespace

// Reads one answer per line; blank lines are skipped and the word cancel stands for a cancelled
// dialog. The text "a.wav\r\ncancel\n\nb.wav" gives three answers: a.wav, none, b.wav.
std::vector<std::optional<std::string>> parse_scripted_answers(std::string_view text) {
    std::vector<std::optional<std::string>> answers;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // On a last line without a newline this lands one past the end, which the loop condition
        // takes as finished.
        at = end + 1;
        if (line.empty()) continue;
        if (line == "cancel") answers.emplace_back();
        else answers.emplace_back(std::string(line));
    }
    return answers;
}

FileDialogs FileDialogs::from_environment() {
    FileDialogs dialogs;
    const char* script = std::getenv(answers_variable);
    // Unset or empty means real dialogs. A name that cannot be read still selects scripted mode,
    // with no answers, so each dialog counts as cancelled.
    if (!script || !*script) return dialogs;
    std::ifstream in(script, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return scripted(parse_scripted_answers(text));
}

FileDialogs FileDialogs::scripted(std::vector<std::optional<std::string>> answers) {
    FileDialogs dialogs;
    dialogs.scripted_ = true;
    dialogs.answers_ = std::move(answers);
    return dialogs;
}

DialogAnswer FileDialogs::show(const DialogRequest& request) {
    if (!scripted_) return desktop_dialog(request);
    // Recorded before the answer is looked up, so requests made after the script ran out are
    // listed too. Real dialogs are not recorded.
    shown_.push_back(request);
    // Answers are used up in order, one per dialog. When none are left the dialog counts as
    // cancelled, so a scripted run never waits for a user.
    if (next_answer_ >= answers_.size()) return std::optional<std::filesystem::path>();
    const std::optional<std::string>& answer = answers_[next_answer_++];
    if (!answer) return std::optional<std::filesystem::path>();
    return std::optional<std::filesystem::path>(std::filesystem::path(*answer));
}

DialogAnswer open_audio_dialog(FileDialogs& dialogs) { return dialogs.show(open_audio_request()); }
DialogAnswer open_project_dialog(FileDialogs& dialogs) { return dialogs.show(open_project_request()); }
DialogAnswer save_project_dialog(FileDialogs& dialogs, std::string_view suggested_name) {
    return dialogs.show(save_project_request(suggested_name));
}
DialogAnswer export_pdf_dialog(FileDialogs& dialogs, std::string_view suggested_name) {
    return dialogs.show(export_pdf_request(suggested_name));
}
DialogAnswer export_wav_dialog(FileDialogs& dialogs, std::string_view title, std::string_view suggested_name) {
    return dialogs.show(export_wav_request(title, suggested_name));
}
DialogAnswer export_midi_dialog(FileDialogs& dialogs, std::string_view suggested_name) {
    return dialogs.show(export_midi_request(suggested_name));
}
DialogAnswer export_text_dialog(FileDialogs& dialogs, std::string_view suggested_name) {
    return dialogs.show(export_text_request(suggested_name));
}

}  // namespace murrel_quindle::state::file_dialogs
