#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/shell.hpp"
#include "zelo-kit/theme/theme.hpp"

// What the application's own title bar needs on a window without system decorations: the
// three round window buttons, the drag area, and resize zones along the window's edges.
//
// On Linux the window manager moves and resizes the window. The shell hands it the press
// through the window's hit test, which reads the regions these functions publish each frame:
// the drag area of the title bar and the eight resize zones (the controls stay plain).
namespace zelo_kit::components {

using ui_toolkit::Context;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

enum class WindowControl : std::uint8_t { close = 0, minimize = 1, maximize = 2 };

struct WindowControlLabels {
    std::string close, minimize, maximize, restore;
};
WindowControlLabels window_control_labels(std::uint8_t language);

// The window settings for the shell: the title, no transparency, no decorations.
struct WindowViewportOptions {
    std::string title;
    bool transparent = false;
    bool decorations = false;
    void apply_to(ui_toolkit::ShellOptions& shell) const;
};
WindowViewportOptions window_viewport_options(std::string_view title);

// Colour of a button's light: red, amber, green when active, grey otherwise; darker while
// pressed.
ui_toolkit::Color32 window_control_light(WindowControl kind, bool active, bool pressed);
// The three button rectangles for an allocation of 55 x 26 (minimize, maximize, close).
std::array<Rect, 3> window_control_rects(Rect allocation);

// True when the close button was clicked in this frame; minimize and maximize/restore send
// their viewport commands themselves.
bool window_controls(Ui& ui, const theme::VisualsColors& colors, bool maximized, bool active, const WindowControlLabels& labels);
void paint_window_control(Ui& ui, const theme::VisualsColors& colors, Rect rect, WindowControl kind, bool maximized, bool active,
                          bool group_hovered, const Response& response);

// In the toolkit's order.
enum class ResizeDirection : std::uint8_t {
    north = 0, south = 1, east = 2, west = 3, north_east = 4, south_east = 5, north_west = 6, south_west = 7,
};
inline constexpr float resize_corner = 12;
inline constexpr float resize_edge = 7;
// The zone under the pointer: corners of 12 points first (left before right), then edges of
// 7 points (west, east, north, south); boundaries count as inside.
std::optional<ResizeDirection> resize_direction_at(Rect content, Vec2 pointer);
ui_toolkit::CursorIcon resize_cursor(ResizeDirection direction);
ui_toolkit::WindowRegion resize_region(ResizeDirection direction);
// The eight zone rectangles, in the order of resize_direction_at's tests (corners, then edges).
std::array<ui_toolkit::WindowRegionRect, 8> resize_zone_regions(Rect content);

using ResizeHandler = std::function<void(ResizeDirection)>;
// Sets the resize cursor over the zones and publishes them to the window's hit test;
// called once per frame after the title bar and its controls. A press seen in a zone goes
// to the handler, else to begin_native_resize.
void window_frame_resize(Context& ctx, const ResizeHandler& handler = {});
void begin_native_resize(Context& ctx, ResizeDirection direction);
// The hand-off of a press to the window manager. The press that starts a move or resize
// never reaches the application on Linux (the hit test gives it to the window manager), so
// a press seen here came through a window without a hit test: there is nothing to hand on.
void begin_native_window_drag(Context& ctx, std::uint32_t hit_test_code);

// The title bar's empty area: publishes it as the window's drag region and toggles
// maximize/restore on a double-click.
Response window_drag_area(Ui& ui, Rect rect, bool maximized);

}  // namespace zelo_kit::components
