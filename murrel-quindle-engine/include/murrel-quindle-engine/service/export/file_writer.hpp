#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace murrel_quindle_engine::service::exports {

// An export failure: one message meant for the user.
using ExportError = std::string;
using ExportResult = std::expected<void, ExportError>;

// The path with the extension its format wants; "mid"/"midi" and "xml"/"musicxml" count as one.
std::filesystem::path with_export_extension(const std::filesystem::path& path, std::string_view extension);

// Writes the bytes into an unnamed file beside the target (through a symbolic link, beside the file
// it leads to), names it ".murrel-export-XXXXXX.tmp" and moves it over the target; on any failure
// the target is left as it was and no temporary file remains. Failures give the cause in plain
// words and never a temporary name. Temporaries of killed exports in the folder are swept first.
ExportResult write_export_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace murrel_quindle_engine::service::exports
