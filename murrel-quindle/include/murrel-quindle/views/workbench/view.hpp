#pragma once

#include <functional>
#include <string_view>

#include "murrel-quindle/views/frame.hpp"
#include "ui-toolkit/layout.hpp"
#include "zelo-kit/theme/palette.hpp"

// The window's frame: the custom title bar with caption, menu bar and window controls, and
// the workbench of the central panel (header strip, deck, the timeline over the bottom dock).
namespace murrel_quindle::views {

struct TitleBarColors {
    ui_toolkit::Color32 background, text, weak_text, accent, border;
};
struct TitleBarLabels {
    std::string close = "Close", minimize = "Minimize", maximize = "Maximize", restore = "Restore";
};
// The caption: paints into the area and returns the width it used; sets glyph_clicked.
using CaptionPainter = std::function<float(ui_toolkit::Ui&, bool& glyph_clicked)>;
using MenuBarContent = std::function<void(ui_toolkit::Ui&)>;

// The 44-point title bar across the top of the area; true when close was pressed.
bool window_title_bar(ui_toolkit::Ui& ui, const TitleBarColors& colors, const TitleBarLabels& labels,
                      const CaptionPainter& caption, bool& glyph_clicked, const MenuBarContent& menus);
// The kit's menu bar with the compact row and popup styles of the current palette.
ui_toolkit::Response show_menu_bar_row(ui_toolkit::Ui& ui, const std::function<void(ui_toolkit::Ui&)>& menus);
// A 22 x 22 clickable square with the app glyph.
ui_toolkit::Response app_glyph_badge(ui_toolkit::Ui& ui);
void paint_app_glyph(const ui_toolkit::Painter& painter, ui_toolkit::Rect rect, const zelo_kit::theme::Palette& palette,
                     bool dark);
// The window's reported state (unknown: focused, not maximized).
bool viewport_focused(const ui_toolkit::Context& ctx);
bool is_viewport_maximized(const ui_toolkit::Context& ctx);

// The workbench in the area: margins 12 / 8, the background fill, then the body.
void show_workbench_panel(ui_toolkit::Ui& ui, const FrameView& view, ActionList& actions, ViewBlock& block);
void workbench_body(ui_toolkit::Ui& ui, const FrameView& view, ActionList& actions, ViewBlock& block);

}  // namespace murrel_quindle::views
