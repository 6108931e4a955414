#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "murrel-quindle/state/file_dialogs/request.hpp"

// The desktop services behind the file dialogs, each tried in turn.
namespace murrel_quindle::state::file_dialogs::backends {

// unavailable: the service is not there, so the next one is tried.
struct Outcome {
    enum class Kind { chosen, cancelled, unavailable, failed } kind = Kind::unavailable;
    std::filesystem::path path;
    std::string detail;
};

// The XDG desktop portal's FileChooser on the session bus.
Outcome portal_dialog(const DialogRequest& request);

// Argument vectors of the dialog programs (no shell ever sees them).
std::vector<std::string> zenity_arguments(const DialogRequest& request);
std::vector<std::string> kdialog_arguments(const DialogRequest& request);
// Runs a dialog program and reads the chosen path from its output.
Outcome process_dialog(const std::vector<std::string>& arguments);

// A file:// URI as the portal returns it, turned into a path; none for other schemes.
std::optional<std::filesystem::path> path_of_file_uri(std::string_view uri);

}  // namespace murrel_quindle::state::file_dialogs::backends
