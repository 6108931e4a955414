/*
 * Ties menu buttons to the functions that fill their popups. Each wrapper calls menu_popup_button
 * with a lambda that passes on the popup's Ui and scope together with the wrapper's own arguments,
 * and returns the button's result unchanged. Some contents functions call wrappers from here
 * again, which is how submenus nest. The lambdas capture by reference, so they are good only for
 * the length of the call: the menu bar passes values structs built in the argument list, and those
 * are gone once it returns.
 */
#include "murrel-quindle/views/shell/menus/popup_instances.hpp"

namespace murrel_quindle::views {

using state::Action;
using state::ActionList;
using state::ActionTag;

using zelo_kit::menu::menu_popup_button;

MenuButtonResult menu_popup_button_file(Ui& ui, std::string_view title, const FileMenuValues& values) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) { file_menu_contents(m, s, values); });
}
MenuButtonResult menu_popup_button_edit(Ui& ui, std::string_view title, const EditMenuValues& values) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) { edit_menu_contents(m, s, values); });
}
// Its contents call the loop, speed and pitch wrappers below, with the popup's Ui as their parent.
MenuButtonResult menu_popup_button_playback(Ui& ui, std::string_view title, const PlaybackMenuValues& values) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) { playback_menu_contents(m, s, values); });
}
MenuButtonResult menu_popup_button_analysis(Ui& ui, std::string_view title, const AnalysisMenuValues& values) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) { analysis_menu_contents(m, s, values); });
}
// Nests four wrappers: theme, accent, chord and language.
MenuButtonResult menu_popup_button_view(Ui& ui, std::string_view title, const ViewMenuValues& values) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) { view_menu_contents(m, s, values); });
}
MenuButtonResult menu_popup_button_help(Ui& ui, std::string_view title, const HelpMenuValues& values) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) { help_menu_contents(m, s, values); });
}

// The span does not own the file names; they must stay put while the popup is filled.
MenuButtonResult menu_popup_button_recent(Ui& ui, std::string_view title, std::span<const std::string> recent_files,
                                          const Catalog& catalog, ActionList& actions) {
    return menu_popup_button(ui, title,
                             [&](Ui& m, const MenuScope& s) { recent_menu_contents(m, s, recent_files, catalog, actions); });
}
// loop_on and has_content come from the parent menu's values, so both levels agree within a pass;
// the session is needed to tell whether a region exists.
MenuButtonResult menu_popup_button_loop(Ui& ui, std::string_view title, const Catalog& catalog, bool loop_on, bool has_content,
                                        ActionList& actions, const Session& session) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) {
        loop_menu_contents(m, s, catalog, loop_on, has_content, actions, session);
    });
}
MenuButtonResult menu_popup_button_speed(Ui& ui, std::string_view title, const Session& session, ActionList& actions) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) { speed_menu_contents(m, s, session, actions); });
}
MenuButtonResult menu_popup_button_pitch(Ui& ui, std::string_view title, const Session& session, ActionList& actions) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) { pitch_menu_contents(m, s, session, actions); });
}
// Takes no catalogue: the tunings are listed by fixed note names.
MenuButtonResult menu_popup_button_tuning(Ui& ui, std::string_view title, const Session& session, ActionList& actions) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) { tuning_menu_contents(m, s, session, actions); });
}
// Four bytes of one type in a row: a swapped pair still compiles and would tick or send the wrong
// setting. The order here is mode, density, reduced_motion, accent.
MenuButtonResult menu_popup_button_theme(Ui& ui, std::string_view title, const Catalog& catalog, std::uint8_t& mode,
                                         std::uint8_t& density, std::uint8_t& reduced_motion, std::uint8_t& accent,
                                         ActionList& actions) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) {
        theme_menu_contents(m, s, catalog, mode, density, reduced_motion, accent, actions);
    });
}
// Keeps the theme wrapper's parameter order, so the view menu can pass the same four variables to
// both.
MenuButtonResult menu_popup_button_accent(Ui& ui, std::string_view title, const Catalog& catalog, std::uint8_t& mode,
                                          std::uint8_t& density, std::uint8_t& reduced_motion, std::uint8_t& accent,
                                          ActionList& actions) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) {
        accent_menu_contents(m, s, catalog, mode, density, reduced_motion, accent, actions);
    });
}
MenuButtonResult menu_popup_button_chord(Ui& ui, std::string_view title, const Catalog& catalog, const Session& session,
                                         ActionList& actions) {
    return menu_popup_button(ui, title,
                             [&](Ui& m, const MenuScope& s) { chord_display_menu_contents(m, s, catalog, session, actions); });
}
// The locale is a copy used to tick the current row; a choice goes out through actions.
MenuButtonResult menu_popup_button_language(Ui& ui, std::string_view title, std::uint8_t locale, ActionList& actions) {
    return menu_popup_button(ui, title, [&](Ui& m, const MenuScope& s) { language_menu_contents(m, s, locale, actions); });
}

}  // namespace murrel_quindle::views
