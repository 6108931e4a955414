/*
 * Draws one frame of the main window and returns the actions raised while drawing it. draw_frame
 * first brings the toolkit context's language in line with the view, then paints the background,
 * the title bar, the status bar and the workbench, and ends with the resize zones, the dialogs and
 * the toasts. A single ActionList is handed through the title bar, workbench, dialogs and toasts,
 * and the caller gets it back unapplied. UiState travels beside it by reference, so a change made
 * by one step is seen by the steps after it in the same frame.
 */
#include "murrel-quindle/state/frame/draw_frame.hpp"

#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/views/shell/menus/title_bar_menu_row.hpp"
#include "murrel-quindle/views/workbench/split_layout.hpp"
#include "murrel-quindle/views/workbench/view.hpp"
#include "murrel-quindle/state/settings/settings.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/status_bar.hpp"
#include "zelo-kit/components/window_chrome.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/theme/theme.hpp"

// The title bar, status bar, workbench and resize zones; the modals and toasts are in
// draw_frame_modals.cpp.
namespace murrel_quindle::state {

using ui_toolkit::Id;
using ui_toolkit::Layout;
using ui_toolkit::Rect;
using ui_toolkit::Rounding;
using ui_toolkit::Ui;
using zelo_kit::theme::Palette;

namespace {

Rect screen_of(Ui& ui) { return ui.ctx().viewport().inner_rect; }

// The title bar with the caption, the menus and the window controls across the top.
void title_bar(Ui& root, const FrameView& view, UiState& block, ActionList& actions) {
    const Rect screen = screen_of(root);
    Ui bar = root.child(Rect{screen.min, {screen.max.x, screen.min.y + views::title_bar_height}}, Layout::top_down(),
                        root.make_id("mq-title-bar"));
    views::title_bar_menu_row(bar, view, block, actions);
}

void workbench(Ui& root, const FrameView& view, UiState& block, ActionList& actions) {
    const Rect screen = screen_of(root);
    // The workbench gets what the two bars leave: it starts at the title bar's lower edge and
    // stops one status bar height above the window's bottom. Both heights must match what the bars
    // are given, or the areas overlap or leave a gap.
    Ui central = root.child(Rect{{screen.min.x, screen.min.y + views::title_bar_height},
                                 {screen.max.x, screen.max.y - zelo_kit::components::status_bar_height}},
                            Layout::top_down(), root.make_id("mq-central"));
    views::show_workbench_panel(central, view, actions, block);
}

}  // namespace

void show_status_bar(Ui& root, const FrameView& view) {
    zelo_kit::components::StatusBarOptions options;
    options.id = Id::from_name("murrel-quindle-statusbar");
    options.message = std::string(view.status_main);
    options.trailing_text = std::string(view.status_right);
    Ui area = root.child(screen_of(root), Layout::top_down(), root.make_id("mq-status-area"));
    zelo_kit::components::status_bar(area, options);
}

ActionList draw_frame(Ui& root, const FrameView& view, UiState& block) {
    ActionList actions;
    const Palette palette = zelo_kit::theme::current_theme(root);
    const auto language = view.language();
    const std::uint8_t active = zelo_kit::i18n::active_language(root.ctx());
    // A context with no language yet counts as language 0, so it is left alone when the view asks
    // for 0 too. The repaint is requested inside the branch, since asking for it on every frame
    // would keep the window redrawing without end.
    if ((active == zelo_kit::i18n::no_language ? 0 : active) != static_cast<std::uint8_t>(language)) {
        zelo_kit::i18n::set_language(root.ctx(), language);
        root.ctx().request_repaint();
    }
    // The fill covers the whole window, so it has to come before everything else that is painted.
    root.painter().rect_filled(screen_of(root), Rounding{}, palette.background);
    title_bar(root, view, block, actions);
    show_status_bar(root, view);
    workbench(root, view, block, actions);
    zelo_kit::components::window_frame_resize(root.ctx());
    show_app_modals(root, view, block, actions);
    toast_overlay(root, view, block, actions);
    return actions;
}

}  // namespace murrel_quindle::state
