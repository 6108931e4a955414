/*
 * Builds the requests that the dialog backends show, each with a title and one named filter.
 * Requests to open a file carry no suggested name, while those to save one go through a shared
 * helper and do carry one. Extensions are written in lower case without a dot, because the
 * backends add "*." and the upper-case form themselves.
 */
#include "murrel-quindle/state/file_dialogs/request.hpp"

namespace murrel_quindle::state::file_dialogs {
namespace {

// Opening also accepts "json", but saving offers "murq" alone.
FileFilter project_filter(bool with_json) {
    FileFilter f{"Murrel Quindle Project", {"murq"}};
    if (with_json) f.extensions.push_back("json");
    return f;
}

// Copies both views, so the request may outlive the caller's text.
DialogRequest save(std::string_view title, std::string_view suggested, FileFilter filter) {
    return {DialogKind::save, std::string(title), std::string(suggested), std::move(filter)};
}

}  // namespace

DialogRequest open_audio_request() {
    return {DialogKind::open, "Open Audio File", std::nullopt, {"Audio", {"mp3", "wav", "flac", "m4a", "ogg"}}};
}

DialogRequest open_project_request() {
    return {DialogKind::open, "Open Murrel Quindle Project", std::nullopt, project_filter(true)};
}

DialogRequest save_project_request(std::string_view suggested_name) {
    return save("Save Murrel Quindle Project", suggested_name, project_filter(false));
}

DialogRequest export_pdf_request(std::string_view suggested_name) {
    return save("Export Bass Tablature PDF", suggested_name, {"PDF Document", {"pdf"}});
}

DialogRequest export_wav_request(std::string_view title, std::string_view suggested_name) {
    return save(title, suggested_name, {"WAV Audio", {"wav"}});
}

DialogRequest export_midi_request(std::string_view suggested_name) {
    return save("Export MIDI Bass Track", suggested_name, {"MIDI File", {"mid", "midi"}});
}

DialogRequest export_text_request(std::string_view suggested_name) {
    return save("Export Plain Text Review", suggested_name, {"Text File", {"txt"}});
}

}  // namespace murrel_quindle::state::file_dialogs
