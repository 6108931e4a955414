#pragma once

#include <filesystem>
#include <string>

namespace base_core::file {

// "No such file or directory (os error 2)": the system's text for an errno value and the value.
std::string os_error_text(int error_number);

// The path in double quotes with backslashes and quotes escaped, as error texts show paths.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace base_core::file
