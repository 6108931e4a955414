/*
 * Builds the title bar from the caption with its glyph and document name, the menu buttons and the
 * window controls. bar_values gathers the view model and UI flags into the MenuBarValues that the
 * buttons read, and main_menu_bar draws them in a row of their own. What the user does comes back
 * as entries in the action list, plus open flags set in the UiState block.
 */
#include "murrel-quindle/views/shell/menus/title_bar_menu_row.hpp"

#include "base-core/unicode_text.hpp"

#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/views/shell/menus/menu_bar.hpp"
#include "murrel-quindle/views/workbench/view.hpp"
#include "zelo-kit/components/window_chrome.hpp"
#include "update-kit/ui/plugin.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

namespace {

// Stores the addresses of the catalogue, session, open flags and action list, so the result must
// not outlive any of them.
MenuBarValues bar_values(const state::AppViewModel& view, state::UiState& block, state::ActionList& actions,
                         const Catalog& catalog) {
    MenuBarValues v;
    v.catalog = &catalog;
    v.session = &view.session;
    v.selected_notes = view.selection.size();
    v.recent_files = view.recent_files;
    v.appearance = view.appearance;
    v.can_paste = view.can_paste;
    v.can_undo = view.can_undo;
    v.can_redo = view.can_redo;
    v.undo_step = view.undo_label;
    v.redo_step = view.redo_label;
    v.audition_on_edit = view.audition_on_edit;
    v.play_starting = view.play_starting;
    v.auto_separate = view.auto_separate_bass;
    // The language menu compares this number with its row index.
    v.locale = static_cast<std::uint8_t>(view.locale);
    v.settings_open = &block.settings_open;
    v.about_open = &block.about_open;
    v.export_open = &block.export_open;
    v.shortcuts_open = &block.shortcuts_open;
    v.actions = &actions;
    v.update_row = [](ui_toolkit::Ui& menu) { update_kit::ui::update_menu_item(menu); };
    return v;
}

}  // namespace

void main_menu_bar(ui_toolkit::Ui& ui, const state::AppViewModel& view, state::UiState& block, state::ActionList& actions) {
    // Must be a named local: v keeps a pointer to it while the row is drawn.
    const Catalog catalog = state::app_catalog(view.locale);
    const MenuBarValues v = bar_values(view, block, actions, catalog);
    show_menu_bar_row(ui, [&](ui_toolkit::Ui& row) {
        menu_bar_entries(row, v);
        // The buttons lie on the title bar's drag area: presses on them are the menus', not
        // the window manager's. The rest of the row still moves the window.
        const ui_toolkit::Rect r = row.min_rect();
        // Has to follow the entries, since the cursor then marks where the last button ends.
        row.ctx().add_window_region({{r.min, {row.cursor().x, r.max.y}}, ui_toolkit::WindowRegion::normal});
    });
}

void title_bar_menu_row(ui_toolkit::Ui& ui, const state::AppViewModel& view, state::UiState& block, state::ActionList& actions) {
    const Catalog catalog = state::app_catalog(view.locale);
    // Measured before the bar is built, because the caption needs the figure to leave room.
    const float reserved = menu_bar_reserved_width(ui, catalog);
    const auto c = zelo_kit::theme::visuals_colors(ui.ctx());
    const TitleBarColors colors{c.panel_fill, c.text, c.weak_text, c.selection, c.border};
    const auto kit_labels = zelo_kit::components::window_control_labels(static_cast<std::uint8_t>(view.language()));
    const TitleBarLabels labels{kit_labels.close, kit_labels.minimize, kit_labels.maximize, kit_labels.restore};
    bool glyph_clicked = false;
    const bool close = window_title_bar(
        ui, colors, labels,
        [&](ui_toolkit::Ui& cap, bool& clicked) {
            clicked = paint_title_caption(cap, base_core::text::shown_line(view.session.title), view.session.dirty, reserved, state::app_text(view.locale, "menu.about"));
            return cap.min_rect().width();
        },
        glyph_clicked, [&](ui_toolkit::Ui& bar) { main_menu_bar(bar, view, block, actions); });
    if (glyph_clicked) {
        // Does the same two things as the About row of the Help menu, so both routes end in one
        // state.
        block.about_open = 1;
        state::push_action(actions, state::Action::of(state::ActionTag::ShowAbout).with_a(1));
    }
    // Only queues the request to quit; nothing is shut down at this point.
    if (close) state::push_action(actions, state::ActionTag::Quit);
}

}  // namespace murrel_quindle::views
