#pragma once

#include <expected>
#include <optional>
#include <string>

namespace murrel_quindle::state::window {

// Opens the main window and returns once it has closed, or the reason it could not open.
std::expected<void, std::string> run_app(std::optional<std::string> start_path);

}  // namespace murrel_quindle::state::window
