#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui_toolkit {

// What the desktop says about the size of its interface, as read at start-up.
struct DesktopScaleSettings {
    std::optional<std::string> gdk_scale;      // GDK_SCALE: a whole factor (2 on a HiDPI desktop)
    std::optional<std::string> gdk_dpi_scale;  // GDK_DPI_SCALE: a fractional factor on top
    std::optional<std::string> x_resources;    // the X server's resource database text
};

// Points to pixels for a desktop that does not scale windows itself (X11): GDK_SCALE times
// GDK_DPI_SCALE when either is set, else the resource Xft.dpi over 96, else 1. Values that
// are not numbers or lie outside 0.5 to 4 are ignored; the result is rounded to 1/8.
float desktop_scale(const DesktopScaleSettings& settings);

// The Xft.dpi entry of a resource database text ("Xft.dpi:\t144"), if any.
std::optional<float> xft_dpi(std::string_view resources);

// The settings of this process and display (environment and, on X11, the resources of the
// display the window is on).
DesktopScaleSettings read_desktop_scale_settings();

}  // namespace ui_toolkit
