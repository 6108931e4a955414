#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace update_kit::release {

enum class PathOpenMode : std::uint8_t { open = 0, reveal = 1 };
std::string_view path_open_mode_word(PathOpenMode mode) noexcept;  // "open", "reveal"

struct PathOpenRequest {
    std::filesystem::path path;
    PathOpenMode mode = PathOpenMode::open;
};

// The desktop programs the opener starts (found on PATH unless given with a folder).
struct PathOpenerPrograms {
    std::string dbus_send = "dbus-send";
    std::string xdg_open = "xdg-open";
};

// The commands the opener tries in order, each an argument vector: for reveal the file
// manager's ShowItems over D-Bus with the file's URI, then xdg-open on the folder; for open
// xdg-open on the path.
std::vector<std::vector<std::string>> path_opener_commands(const PathOpenRequest& request,
                                                           const PathOpenerPrograms& programs);

// "file:///a%20b/c" with every byte outside the unreserved set and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& absolute);

// Starts the desktop program for the request on a thread of its own and returns once it has
// started (or failed to); the thread then waits for the program.
std::optional<std::error_code> desktop_path_opener(const PathOpenRequest& request, const PathOpenerPrograms& programs);

struct DeliveryPathError {
    enum class Kind { does_not_exist, not_a_file, resolve, open };
    Kind kind = Kind::does_not_exist;
    std::filesystem::path path;
    std::error_code error;
    PathOpenMode mode = PathOpenMode::open;
};

std::string delivery_path_error(const DeliveryPathError& error);

// Checks that the path is a regular file, resolves it and hands it to the opener.
std::expected<void, DeliveryPathError> open_delivered_path(PathOpenMode mode, const std::filesystem::path& path,
                                                           const PathOpenerPrograms& programs);

}  // namespace update_kit::release
