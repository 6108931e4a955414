#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui-toolkit/geometry.hpp"

namespace ui_toolkit {

enum class CursorIcon : std::uint8_t {
    standard, pointing_hand, text, resize_horizontal, resize_vertical, resize_nwse, resize_nesw, move, not_allowed, wait,
};

// What the window reported about itself. A flag not yet reported reads as absent.
struct ViewportInfo {
    Rect inner_rect{{0, 0}, {800, 600}};  // in points
    float pixels_per_point = 1;
    bool focused = true;
    std::optional<bool> minimized;
    std::optional<bool> maximized;
    std::optional<bool> fullscreen;
};

// Where a point of the custom title bar lets the window be moved or resized.
enum class WindowRegion : std::uint8_t {
    normal, drag, resize_top_left, resize_top, resize_top_right, resize_right,
    resize_bottom_right, resize_bottom, resize_bottom_left, resize_left,
};
struct WindowRegionRect {
    Rect rect{};
    WindowRegion region = WindowRegion::normal;
};

namespace viewport_command {
struct Minimize {};
struct Maximize {
    bool maximized = true;  // false restores
};
struct Close {};
struct Title {
    std::string text;
};
struct CopyText {
    std::string text;
};
// Opens the address with the desktop's default handler.
struct OpenUrl {
    std::string url;
};
}  // namespace viewport_command

using ViewportCommand = std::variant<viewport_command::Minimize, viewport_command::Maximize, viewport_command::Close,
                                     viewport_command::Title, viewport_command::CopyText, viewport_command::OpenUrl>;

}  // namespace ui_toolkit
