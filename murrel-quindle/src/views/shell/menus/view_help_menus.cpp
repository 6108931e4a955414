/*
 * Fills the View and Help menus and the submenus for theme, accent, chord display and language.
 * Most rows just queue one action; the Settings, Shortcuts and About rows also set an open flag
 * through a pointer. Appearance is one four-byte word, so view_menu_contents unpacks it for the
 * submenus, and a theme or accent choice sends a whole new word with one byte replaced.
 */
#include "murrel-quindle/views/shell/menus/popup_instances.hpp"
#include "zelo-kit/menu/behavior_keyboard.hpp"

namespace murrel_quindle::views {

using state::Action;
using state::ActionList;
using state::ActionTag;

using zelo_kit::i18n::translate;
using zelo_kit::menu::run_menu_list;
using zelo_kit::theme::AppearanceWord;

namespace {

// Order matters: the word holds density, reduced_motion, mode, accent, while the submenus take
// mode first. All four are bytes, so a mix-up compiles.
Action appearance_action(std::uint8_t density, std::uint8_t reduced_motion, std::uint8_t mode, std::uint8_t accent) {
    return Action::appearance(AppearanceWord{{density, reduced_motion, mode, accent}});
}

}  // namespace

void view_menu_contents(Ui& ui, const MenuScope& scope, const ViewMenuValues& v) {
    const Catalog& c = *v.catalog;
    ActionList& out = *v.actions;
    // Copies of the four bytes, each handed on by reference.
    std::uint8_t density = v.appearance.bytes[0], reduced = v.appearance.bytes[1], mode = v.appearance.bytes[2],
                 accent = v.appearance.bytes[3];
    run_menu_list(ui, scope, [&](Ui& m) {
        menu_popup_button_theme(m, translate(c, "menu.theme_sub"), c, mode, density, reduced, accent, out);
        menu_popup_button_accent(m, translate(c, "menu.accent_sub"), c, mode, density, reduced, accent, out);
        menu_popup_button_chord(m, translate(c, "menu.chord_sub"), c, *v.session, out);
        menu_popup_button_language(m, translate(c, "menu.language_sub"), v.locale, out);
        menu_separator_line(m);
        action_row(m, out, app_row(translate(c, "menu.follow_playhead"), 46, true, v.session->follow_playhead),
                   Action::of(ActionTag::ToggleFollow));
        action_row(m, out, app_row(translate(c, "menu.fit_timeline"), 45, true, false, hint({}, Key::f)),
                   Action::of(ActionTag::FitTimeline));
    });
}

// Rows vary only the mode; the other three bytes are sent on as they stand, or picking a theme
// would reset them.
void theme_menu_contents(Ui& ui, const MenuScope& scope, const Catalog& c, std::uint8_t& mode, std::uint8_t& density,
                         std::uint8_t& reduced_motion, std::uint8_t& accent, ActionList& out) {
    struct Row {
        std::string_view key;
        std::uint8_t mode, icon;
    };
    // The numbers are spelt out because the rows are not in numeric order: system 0, dark 2, light
    // 1.
    static constexpr Row rows[] = {{"theme.system", 0, 202}, {"theme.dark", 2, 201}, {"theme.light", 1, 200}};
    run_menu_list(ui, scope, [&](Ui& m) {
        for (const Row& r : rows)
            action_row(m, out, app_row(translate(c, r.key), r.icon, true, mode == r.mode),
                       appearance_action(density, reduced_motion, r.mode, accent));
    });
}

void accent_menu_contents(Ui& ui, const MenuScope& scope, const Catalog& c, std::uint8_t& mode, std::uint8_t& density,
                          std::uint8_t& reduced_motion, std::uint8_t& accent, ActionList& out) {
    struct Row {
        std::string_view key;
        std::uint8_t accent;
    };
    // Again the value is not the row position: the first row sends 1, the second 0.
    static constexpr Row rows[] = {{"accent.teal", 1}, {"accent.blue", 0}, {"accent.amber", 2}, {"accent.graphite", 3}};
    run_menu_list(ui, scope, [&](Ui& m) {
        for (const Row& r : rows)
            action_row(m, out, app_row(translate(c, r.key), 99, true, accent == r.accent),
                       appearance_action(density, reduced_motion, mode, r.accent));
    });
}

void chord_display_menu_contents(Ui& ui, const MenuScope& scope, const Catalog& c, const Session& session, ActionList& out) {
    using murrel_quindle_engine::domain::session::ChordDisplayMode;
    run_menu_list(ui, scope, [&](Ui& m) {
        // The number sent stands for the mode compared in the same row: 0 with Absolute, 1 with
        // Degree. Change one and the other must follow.
        action_row(m, out, app_row(translate(c, "chord.symbols"), 115, true, session.chord_display == ChordDisplayMode::Absolute),
                   Action::of(ActionTag::SetChordDisplay).with_a(0));
        action_row(m, out, app_row(translate(c, "chord.degrees"), 216, true, session.chord_display == ChordDisplayMode::Degree),
                   Action::of(ActionTag::SetChordDisplay).with_a(1));
    });
}

void language_menu_contents(Ui& ui, const MenuScope& scope, std::uint8_t locale, ActionList& out) {
    run_menu_list(ui, scope, [&](Ui& m) {
        // The index picks the name, is compared with the current locale and is sent with the
        // action, so language_names must hold at least ten names in locale order.
        for (std::uint8_t i = 0; i < 10; ++i)
            action_row(m, out, app_row(language_names[i], 196, true, locale == i), Action::of(ActionTag::SetLocale).with_a(i));
    });
}

void help_menu_contents(Ui& ui, const MenuScope& scope, const HelpMenuValues& v) {
    const Catalog& c = *v.catalog;
    ActionList& out = *v.actions;
    run_menu_list(ui, scope, [&](Ui& m) {
        // The update row is optional: an unset one is skipped, and a set one comes above Settings.
        if (v.update_row) v.update_row(m);
        // Calls menu_row_clicked instead of action_row because a choice does two things. The flag
        // pointer may be null, and the action is queued either way.
        if (menu_row_clicked(m, app_row(translate(c, "menu.settings"), 195, true, false, hint(command_modifier, Key::comma)))) {
            if (v.settings_open) *v.settings_open = 1;
            push_action(out, Action::of(ActionTag::ShowSettings).with_a(1));
        }
        if (menu_row_clicked(m, app_row(translate(c, "menu.shortcuts"), 205, true, false, hint({}, Key::question_mark)))) {
            if (v.shortcuts_open) *v.shortcuts_open = 1;
            push_action(out, Action::of(ActionTag::ShowShortcuts).with_a(1));
        }
        menu_separator_line(m);
        // Same pattern as above, with the title bar's glyph as a second way in.
        if (menu_row_clicked(m, app_row(translate(c, "menu.about"), 132))) {
            if (v.about_open) *v.about_open = 1;
            push_action(out, Action::of(ActionTag::ShowAbout).with_a(1));
        }
    });
}

}  // namespace murrel_quindle::views
