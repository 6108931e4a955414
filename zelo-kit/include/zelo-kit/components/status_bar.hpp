#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/theme/palette.hpp"

// The status bar along the bottom of the main window: a toned message on the left and a
// short muted text on the right.
namespace zelo_kit::components {

struct StatusBarOptions {
    std::optional<std::string> detail;         // added under the message in the hover text
    std::optional<std::string> trailing_text;  // right-hand text; else the parts joined
    std::string message;
    std::vector<std::string> trailing_parts;   // joined with " · "
    ui_toolkit::Id id{};
    theme::Tone tone = theme::Tone::neutral;
};

inline constexpr float status_bar_height = 29;

// The right-hand text: trailing_text, or the parts joined with " · ".
std::string status_trailing_text(const StatusBarOptions& options);

struct StatusToneStyle {
    ui_toolkit::Color32 marker;
    ui_toolkit::Color32 message;
    std::uint8_t icon = 230;  // 230: the dot marker
};
StatusToneStyle status_tone_style(const theme::Palette& p, theme::Tone tone);

// Where the parts of the bar go for a bar rectangle and the measured widths.
struct StatusBarGeometry {
    float right_width = 0;  // v: at most half the bar
    float gap = 0;
    float text_start = 0;   // x0
    float text_end = 0;     // x1
    float room = 0;         // o
    float pill_width = 0;   // 0 when no pill is drawn
};
StatusBarGeometry status_bar_geometry(ui_toolkit::Rect bar, float trailing_width, float message_width, bool pill);

// The panel sits at the bottom of the Ui's rectangle and is 29 points tall; the caller lays
// its main content out above it.
ui_toolkit::Response status_bar(ui_toolkit::Ui& ui, const StatusBarOptions& options);

}  // namespace zelo_kit::components
