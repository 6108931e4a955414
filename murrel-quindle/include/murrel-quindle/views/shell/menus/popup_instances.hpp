/*
 * Declares one function per application menu, each standing for a popup button over the rows of
 * one contents function. Top-level menus take their inputs packed in a values struct, while
 * submenus take separate arguments in the order their contents functions use. Session and
 * catalogue arrive read-only, so a chosen row reports its change through the action list.
 */
#pragma once

#include "murrel-quindle/views/shell/menus/menu_contents.hpp"

// The fifteen menu buttons of the application: the kit's menu popup button bound to each
// menu's rows. The six top-level ones stand on the menu bar; the others are submenu rows.
namespace murrel_quindle::views {

using zelo_kit::menu::MenuButtonResult;

// The pointers in the values struct start null, so the caller fills in catalog, export_open and
// actions first.
MenuButtonResult menu_popup_button_file(Ui& ui, std::string_view title, const FileMenuValues& values);
MenuButtonResult menu_popup_button_edit(Ui& ui, std::string_view title, const EditMenuValues& values);
MenuButtonResult menu_popup_button_playback(Ui& ui, std::string_view title, const PlaybackMenuValues& values);
MenuButtonResult menu_popup_button_analysis(Ui& ui, std::string_view title, const AnalysisMenuValues& values);
MenuButtonResult menu_popup_button_view(Ui& ui, std::string_view title, const ViewMenuValues& values);
MenuButtonResult menu_popup_button_help(Ui& ui, std::string_view title, const HelpMenuValues& values);

// The span and the title only view their strings, whose owners must outlive the call.
MenuButtonResult menu_popup_button_recent(Ui& ui, std::string_view title, std::span<const std::string> recent_files,
                                          const Catalog& catalog, state::ActionList& actions);
// loop_on and has_content are neighbouring bools, so swapping them still compiles.
MenuButtonResult menu_popup_button_loop(Ui& ui, std::string_view title, const Catalog& catalog, bool loop_on, bool has_content,
                                        state::ActionList& actions, const Session& session);
MenuButtonResult menu_popup_button_speed(Ui& ui, std::string_view title, const Session& session, state::ActionList& actions);
MenuButtonResult menu_popup_button_pitch(Ui& ui, std::string_view title, const Session& session, state::ActionList& actions);
MenuButtonResult menu_popup_button_tuning(Ui& ui, std::string_view title, const Session& session, state::ActionList& actions);
// The four bytes are non-const references of one type: they need real variables, and a swapped
// pair compiles unnoticed.
MenuButtonResult menu_popup_button_theme(Ui& ui, std::string_view title, const Catalog& catalog, std::uint8_t& mode,
                                         std::uint8_t& density, std::uint8_t& reduced_motion, std::uint8_t& accent,
                                         state::ActionList& actions);
MenuButtonResult menu_popup_button_accent(Ui& ui, std::string_view title, const Catalog& catalog, std::uint8_t& mode,
                                          std::uint8_t& density, std::uint8_t& reduced_motion, std::uint8_t& accent,
                                          state::ActionList& actions);
MenuButtonResult menu_popup_button_chord(Ui& ui, std::string_view title, const Catalog& catalog, const Session& session,
                                         state::ActionList& actions);
// locale indexes language_names, so 0 is English and 5 is Deutsch; passed by value, it cannot
// carry the choice back.
MenuButtonResult menu_popup_button_language(Ui& ui, std::string_view title, std::uint8_t locale, state::ActionList& actions);

}  // namespace murrel_quindle::views
