#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ui-toolkit/shell.hpp"

namespace murrel_quindle::state::window {

inline constexpr int window_width = 1340;
inline constexpr int window_height = 860;
inline constexpr int window_min_width = 980;
inline constexpr int window_min_height = 660;

// The native options: title, sizes, app id, the icon when there is one, no system decorations.
ui_toolkit::ShellOptions window_options(std::optional<ui_toolkit::ShellOptions::Icon> icon);

// Opens the main window and returns once it has closed, or the reason it could not open.
std::expected<void, std::string> run_app(std::optional<std::string> start_path);

}  // namespace murrel_quindle::state::window
