#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrel_quindle::state::file_dialogs {

enum class DialogKind : std::uint8_t { open, save };

// The one filter a dialog offers; extensions without the dot.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// What one native dialog shows. No starting folder and no parent window: the desktop decides.
struct DialogRequest {
    DialogKind kind = DialogKind::open;
    std::string title;
    std::optional<std::string> suggested_name;
    FileFilter filter;
    friend bool operator==(const DialogRequest&, const DialogRequest&) = default;
};

// The application's dialogs; their texts are English in every language.
DialogRequest open_audio_request();
DialogRequest open_project_request();
DialogRequest save_project_request(std::string_view suggested_name);
DialogRequest export_pdf_request(std::string_view suggested_name);
DialogRequest export_wav_request(std::string_view title, std::string_view suggested_name);
DialogRequest export_midi_request(std::string_view suggested_name);
DialogRequest export_text_request(std::string_view suggested_name);

inline constexpr std::string_view export_bass_wav_title = "Export Isolated Bass WAV";
inline constexpr std::string_view export_backing_wav_title = "Export No-Bass Backing WAV";

}  // namespace murrel_quindle::state::file_dialogs
