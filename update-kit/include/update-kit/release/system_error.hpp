#pragma once

#include <filesystem>
#include <string>

#include "base-core/atomic_file.hpp"
#include "base-core/os_error_text.hpp"

namespace update_kit::release {

using base_core::file::os_error_text;
using base_core::file::quoted_path;

// The text of a failed write of a file that replaces its target: errors of the temporary file
// name it (" at path ..."), a failed rename reads "failed to persist temporary file: ...".
std::string replace_error_text(const base_core::file::FileError& error, const std::filesystem::path& folder);

// Temporary files of the update client: ".tmp" and six random characters.
inline constexpr std::string_view temporary_prefix = ".tmp";
inline constexpr int temporary_name_attempts = 65536;

}  // namespace update_kit::release
