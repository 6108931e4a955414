#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace base_core::file {

// "No such file or directory (os error 2)": the system's text for an errno value and the value.
std::string os_error_text(int error_number);

// The cause of a failed file operation in plain words for a user ("the disk is full",
// "the folder is read-only", "permission denied"); the system's own text, lowered, otherwise.
std::string plain_os_error(int error_number);

// The path as one line of valid text: backslashes doubled, control characters (a newline, an
// escape, line separators, bidi controls) written as \n, \t, \u{1b} and the like, and bytes that are no
// valid UTF-8 shown as U+FFFD.
std::string printable_path(const std::filesystem::path& path);
// The same for any outside text shown inside a one-line message (a name read from a file).
std::string printable_text(std::string_view raw);

// printable_path in double quotes with its quotes escaped, as error texts show paths.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace base_core::file
