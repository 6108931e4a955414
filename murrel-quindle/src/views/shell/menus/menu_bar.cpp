/*
 * Lays out the six top-level menu buttons and paints the title caption that shares the bar with
 * them. Each button function takes the same MenuBarValues, picks out what its own menu reads and
 * hands that to the matching popup function; four of them first derive flags from the session and
 * the selection count. Choices come back through the action list, and for some menus through open
 * flags passed by pointer. The width measured for the buttons lets the caption shorten a long
 * document name.
 */
#include "murrel-quindle/views/shell/menus/menu_bar.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle/views/shell/menus/popup_instances.hpp"
#include "zelo-kit/components/activation.hpp"
#include "zelo-kit/components/tooltip.hpp"
#include "zelo-kit/menu/behavior_bar.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

using state::Action;
using state::ActionList;
using state::ActionTag;

using zelo_kit::i18n::translate;

// Returns views rather than strings, so use them only while the text behind them is still there.
std::array<std::string_view, 6> menu_titles(const Catalog& c) {
    return {translate(c, "menu.file"), translate(c, "menu.edit"),     translate(c, "menu.playback"),
            translate(c, "menu.analysis"), translate(c, "menu.view"), translate(c, "menu.help")};
}

// Sums each title's width plus 14, one unit for each gap between titles, and 28 over. Six titles
// of 30 each give 6 * 44 + 5 + 28 = 297.
float menu_bar_reserved_width(Ui& ui, const Catalog& catalog) {
    const auto titles = menu_titles(catalog);
    const auto font = ui.style().font(ui_toolkit::TextStyle::button);
    const ui_toolkit::text::FontId id{13, font.family};
    float w = 0;
    for (std::string_view t : titles) w += zelo_kit::primitives::text_width(ui.painter(), t, id) + 14;
    return w + float(titles.size() - 1) + 28;
}

// Both v.session and v.catalog are dereferenced, so they must be set before the button is drawn.
void file_menu_button(Ui& ui, const MenuBarValues& v) {
    const MenuFlags f = menu_flags(*v.session, v.selected_notes);
    menu_popup_button_file(ui, translate(*v.catalog, "menu.file"),
                           FileMenuValues{v.catalog, v.recent_files, f.has_content(), v.export_open, v.actions});
}

void edit_menu_button(Ui& ui, const MenuBarValues& v) {
    const MenuFlags f = menu_flags(*v.session, v.selected_notes);
    menu_popup_button_edit(ui, translate(*v.catalog, "menu.edit"),
                           EditMenuValues{v.catalog, v.can_paste, v.can_undo, v.can_redo, f.has_selection, f.has_notes, v.actions,
                                          v.undo_step, v.redo_step});
}

void playback_menu_button(Ui& ui, const MenuBarValues& v) {
    const MenuFlags f = menu_flags(*v.session, v.selected_notes);
    menu_popup_button_playback(ui, translate(*v.catalog, "menu.playback"),
                               PlaybackMenuValues{v.catalog, v.session, f.has_content(), f.loop_on, v.audition_on_edit, v.actions,
                                                  v.play_starting});
}

void analysis_menu_button(Ui& ui, const MenuBarValues& v) {
    const MenuFlags f = menu_flags(*v.session, v.selected_notes);
    menu_popup_button_analysis(ui, translate(*v.catalog, "menu.analysis"),
                               AnalysisMenuValues{v.catalog, v.session, f.has_audio, v.auto_separate, v.actions});
}

// Needs no flags: this menu's own rows stay enabled whatever the session holds.
void view_menu_button(Ui& ui, const MenuBarValues& v) {
    menu_popup_button_view(ui, translate(*v.catalog, "menu.view"),
                           ViewMenuValues{v.catalog, v.session, v.appearance, v.locale, v.actions});
}

// Passes pointers to the open flags, so a chosen row can set the caller's flag itself.
void help_menu_button(Ui& ui, const MenuBarValues& v) {
    menu_popup_button_help(ui, translate(*v.catalog, "menu.help"),
                           HelpMenuValues{v.catalog, v.settings_open, v.about_open, v.shortcuts_open, v.actions, v.update_row});
}

// Call order is the order on the bar. A menu added here needs its title in menu_titles too, or the
// reserved width comes out too small.
void menu_bar_entries(Ui& ui, const MenuBarValues& v) {
    file_menu_button(ui, v);
    edit_menu_button(ui, v);
    playback_menu_button(ui, v);
    analysis_menu_button(ui, v);
    view_menu_button(ui, v);
    help_menu_button(ui, v);
}

void run_app_menu_bar(Ui& ui, const MenuBarValues& v) {
    const auto palette = zelo_kit::theme::current_theme(ui);
    zelo_kit::menu::run_menu_bar(ui, zelo_kit::menu::compact_row_style_modifier(palette),
                                 zelo_kit::menu::menu_style_modifier(palette), [&](Ui& bar) { menu_bar_entries(bar, v); });
}

namespace {

// A small square with the application's glyph; a primary click or Enter/Space activates it.
bool glyph_badge(Ui& ui, const zelo_kit::theme::Palette& palette, std::string_view name) {
    auto r = ui.allocate_exact_size({22, 22}, ui_toolkit::Sense::clicks(), ui.make_id("mq-app-glyph"));
    ui.ctx().add_window_region({r.rect, ui_toolkit::WindowRegion::normal});  // not part of the drag area
    bool key = false;
    // Keys are taken only while the badge has focus; otherwise Space and Enter stay in the input
    // for others.
    if (r.has_focus)
        key = ui.ctx().input([](ui_toolkit::InputState& in) {
            return in.consume_key({}, ui_toolkit::Key::enter) || in.consume_key({}, ui_toolkit::Key::space);
        });
    const ui_toolkit::Painter p = ui.painter();
    p.rect_filled(r.rect, ui_toolkit::Rounding::same(6), palette.accent);
    // Four strings and a note head.
    for (int i = 0; i < 4; ++i) {
        // The lines lie 6, 9.4, 12.8 and 16.2 below the top, which puts the note head, at 12.8, on
        // the third.
        const float y = r.rect.min.y + 6 + float(i) * 3.4f;
        p.line({r.rect.min.x + 5, y}, {r.rect.max.x - 5, y}, ui_toolkit::Stroke{1, palette.on_accent});
    }
    p.circle({r.rect.center().x + 2, r.rect.min.y + 12.8f}, 2.6f, palette.on_accent);
    if (zelo_kit::components::focus_visible(ui.ctx(), r))
        zelo_kit::primitives::paint_focus_ring(p, r.rect, zelo_kit::primitives::CornerRadius::same(6), palette.text);
    // The badge is painted without text, so this node gives assistive technology its role and
    // name.
    ui.ctx().access_node(r.id, [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::button;
        n.label = std::string(name);
    }, r.access_parent);
    return r.clicked() || key;
}

}  // namespace

// Returns whether the glyph was activated. The early exits below must pass that on too, or clicks
// would be lost when the document name is empty or has no room.
bool paint_title_caption(Ui& ui, std::string_view document_name, bool unsaved, float reserved_width, std::string_view glyph_name) {
    using zelo_kit::primitives::layout_text;
    const auto palette = zelo_kit::theme::current_theme(ui);
    const bool clicked = glyph_badge(ui, palette, glyph_name);
    const ui_toolkit::text::FontId font{13, ui_toolkit::text::FontFamily::proportional()};
    const auto name = layout_text(ui.painter(), "Murrel Quindle", zelo_kit::primitives::heading_font(ui.style(), 13));
    const auto put_text = [&](const zelo_kit::primitives::GalleyRef& g, ui_toolkit::Color32 colour) {
        // A missing galley takes no space and paints nothing.
        if (!g) return ui_toolkit::Rect{};
        const ui_toolkit::Rect r = ui.allocate_space(g->size);
        zelo_kit::primitives::paint_galley(ui.painter(), g, r.min, colour);
        return r;
    };
    put_text(name, palette.text);
    if (document_name.empty()) return clicked;
    const float spacing = ui.spacing().x;
    // Measured after the application name is placed, so its width is already gone from the
    // available size. With 600 left, 297 reserved and a spacing of 8, room is 295.
    const float room = std::max(0.0f, ui.available_size().x - reserved_width - spacing);
    if (room < 36) return clicked;
    put_text(layout_text(ui.painter(), "\u00b7", font), palette.text_muted);
    // Laid out before the name is shortened, because its width comes off what the name may use:
    // room 295, spacing 8 and a bullet of 10 leave 295 - 8 - 18 = 269.
    const auto bullet = unsaved ? layout_text(ui.painter(), " \u2022", font) : nullptr;
    const float bullet_width = bullet ? bullet->size.x + spacing : 0;
    const float name_width = std::max(0.0f, room - spacing - bullet_width);
    const auto elided = zelo_kit::primitives::elide_text(ui.painter(), document_name, font, name_width);
    if (!elided.galley) return clicked;
    const ui_toolkit::Vec2 size{elided.galley->size.x + bullet_width, elided.galley->size.y};
    // Name and bullet share one allocation, so the hover area and the access node cover both.
    const auto r = ui.allocate_exact_size(size, ui_toolkit::Sense::hover(), ui.make_id("mq-caption-name"));
    zelo_kit::primitives::paint_galley(ui.painter(), elided.galley, r.rect.min, palette.text_muted);
    if (bullet)
        zelo_kit::primitives::paint_galley(ui.painter(), bullet, {r.rect.min.x + elided.galley->size.x + spacing, r.rect.min.y},
                                           palette.text_muted);
    if (elided.elided) zelo_kit::components::attach_hover_tooltip(ui, r, document_name);
    ui.ctx().access_node(r.id, [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::label;
        // Uses the full name, since the painted one may be cut short.
        n.label = std::string(document_name) + (unsaved ? " \u2022" : "");
        n.rect = r.rect;
        if (elided.elided) n.description = std::string(document_name);  // the hover text
    }, r.access_parent);
    return clicked;
}

}  // namespace murrel_quindle::views
