/*
 * Fills the File, Recent and Edit menus, and works out from a recent file's path its short label
 * and whether it is a project. Each menu builds its rows inside run_menu_list, with enabled states
 * taken from the values passed in and chosen commands going to the caller's action list. The two
 * path helpers also serve the startup dialog, so both places label and open a file the same way.
 */
#include <algorithm>

#include "base-core/unicode_text.hpp"
#include "murrel-quindle/views/shell/menus/popup_instances.hpp"
#include "zelo-kit/menu/behavior_keyboard.hpp"

namespace murrel_quindle::views {

using state::Action;
using state::ActionList;
using state::ActionTag;

using zelo_kit::i18n::translate;
using zelo_kit::menu::run_menu_list;

// Cuts after the last slash of either kind, so "/music/a.wav" gives "a.wav". A path without a
// slash comes back whole, and one that ends in a slash gives an empty label. The result is a view
// into path and must not outlive it.
std::string_view recent_file_label(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Only the path's letters are folded to lower case, and only A to Z, so "Song.MURQ" matches but
// the extensions listed below must themselves be written in lower case.
bool recent_file_is_project(std::string_view path) {
    const auto ends_with = [&](std::string_view ext) {
        // Without this check the subtraction below would wrap for a short path, and substr would
        // throw.
        if (path.size() < ext.size()) return false;
        return std::ranges::equal(path.substr(path.size() - ext.size()), ext, [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
        });
    };
    return ends_with(".murq") || ends_with(".json");
}

// The catalog and the action list must not be null, as both are dereferenced straight away,
// whereas export_open may be.
void file_menu_contents(Ui& ui, const MenuScope& scope, const FileMenuValues& v) {
    const Catalog& c = *v.catalog;
    ActionList& out = *v.actions;
    run_menu_list(ui, scope, [&](Ui& m) {
        action_row(m, out, app_row(translate(c, "menu.open_audio"), 57, true, false, hint(command_modifier, Key::o)),
                   Action::of(ActionTag::OpenAudioDialog));
        action_row(m, out, app_row(translate(c, "menu.open_project"), 50, true, false, hint(command_shift_modifier, Key::o)),
                   Action::of(ActionTag::OpenProjectDialog));
        action_row(m, out, app_row(translate(c, "menu.new_blank"), 55, true, false, hint(command_modifier, Key::n)),
                   Action::of(ActionTag::NewBlank));
        action_row(m, out, app_row(translate(c, "menu.demo_groove"), 115), Action::of(ActionTag::LoadDemo));
        // The submenu gets the same action list, so a file picked there is queued like any other
        // File command.
        menu_popup_button_recent(m, translate(c, "menu.recent"), v.recent_files, c, out);
        menu_separator_line(m);
        action_row(m, out, app_row(translate(c, "menu.save_project"), 65, v.has_content, false, hint(command_modifier, Key::s)),
                   Action::of(ActionTag::Save));
        action_row(m, out,
                   app_row(translate(c, "menu.save_project_as"), 55, v.has_content, false, hint(command_shift_modifier, Key::s)),
                   Action::of(ActionTag::SaveAs));
        menu_separator_line(m);
        // This row has two effects, so it tests the click itself instead of using action_row: it
        // raises the caller's flag if there is one, and pushes the action in either case.
        if (menu_row_clicked(m, app_row(translate(c, "menu.export"), 64, v.has_content, false, hint(command_modifier, Key::e)))) {
            if (v.export_open) *v.export_open = 1;
            push_action(out, Action::of(ActionTag::ShowExport).with_a(1));
        }
        menu_separator_line(m);
        action_row(m, out, app_row(translate(c, "menu.quit"), 28, true, false, hint(command_modifier, Key::q)),
                   Action::of(ActionTag::Quit));
    });
}

void recent_menu_contents(Ui& ui, const MenuScope& scope, std::span<const std::string> recent_files, const Catalog& catalog,
                          ActionList& actions) {
    run_menu_list(ui, scope, [&](Ui& m) {
        // An empty list gets one disabled row, so the popup still has something to show. The
        // return leaves only this callback.
        if (recent_files.empty()) {
            zelo_kit::menu::show_menu_row(m, false, app_row(translate(catalog, "menu.recent_empty"), 197, false));
            return;
        }
        // Taking the smaller count keeps the index inside the list when there are fewer files than
        // rows.
        const std::size_t shown = std::min(recent_files.size(), recent_rows_shown);
        for (std::size_t i = 0; i < shown; ++i) {
            const std::string& path = recent_files[i];
            // Decides both the icon and the action. The row shows just the file name, while the
            // action carries the full path: "riff.json" goes to OpenProjectPath and "riff.wav" to
            // OpenAudioPath.
            const bool project = recent_file_is_project(path);
            // A file's name may hold line breaks: a row has one line.
            action_row(m, actions, app_row(base_core::text::shown_line(recent_file_label(path)), project ? 56 : 57),
                       Action::of(project ? ActionTag::OpenProjectPath : ActionTag::OpenAudioPath).with_text(path));
        }
    });
}

namespace {

// Undo or Redo heard with the step it takes ("Undo: Set fret"), as the deck's tool is; the row
// shows the verb alone. Where the window is too narrow for the deck's tools, this is where a
// screen reader learns what the key would take back.
std::optional<std::string> history_heard(std::string_view verb, std::optional<std::string_view> step) {
    // Nothing extra is heard when the step is absent, empty or the same as the verb, which avoids
    // results such as "Undo: Undo". The presence test has to come first, since the other two read
    // the value.
    if (!step || step->empty() || *step == verb) return std::nullopt;
    return std::string(verb) + ": " + std::string(*step);
}

}  // namespace

// As in the File menu, the catalog and action list must be set. The undo and redo steps may be
// absent, and their rows then have no separate spoken text.
void edit_menu_contents(Ui& ui, const MenuScope& scope, const EditMenuValues& v) {
    const Catalog& c = *v.catalog;
    ActionList& out = *v.actions;
    run_menu_list(ui, scope, [&](Ui& m) {
        action_row(m, out, app_row(translate(c, "menu.undo"), 77, v.can_undo, false, hint(command_modifier, Key::z)),
                   Action::of(ActionTag::Undo), history_heard(translate(c, "menu.undo"), v.undo_step));
        action_row(m, out, app_row(translate(c, "menu.redo"), 78, v.can_redo, false, hint(command_shift_modifier, Key::z)),
                   Action::of(ActionTag::Redo), history_heard(translate(c, "menu.redo"), v.redo_step));
        menu_separator_line(m);
        action_row(m, out, app_row(translate(c, "menu.cut"), 83, v.has_selection, false, hint(command_modifier, Key::x)),
                   Action::of(ActionTag::CutNotes));
        action_row(m, out, app_row(translate(c, "menu.copy"), 79, v.has_selection, false, hint(command_modifier, Key::c)),
                   Action::of(ActionTag::CopyNotes));
        // Paste has its own condition and does not look at the selection, unlike cut, copy,
        // duplicate and delete around it.
        action_row(m, out, app_row(translate(c, "menu.paste"), 68, v.can_paste, false, hint(command_modifier, Key::v)),
                   Action::of(ActionTag::PasteNotes));
        action_row(m, out, app_row(translate(c, "menu.duplicate"), 43, v.has_selection, false, hint(command_modifier, Key::d)),
                   Action::of(ActionTag::DuplicateNotes));
        action_row(m, out, app_row(translate(c, "menu.delete"), 81, v.has_selection, false, hint({}, Key::delete_key)),
                   Action::of(ActionTag::DeleteNotes));
        menu_separator_line(m);
        // Select all, quantize and fingering need only that notes exist, so they stay available
        // with nothing selected; the same-pitch row does need a selection.
        action_row(m, out, app_row(translate(c, "menu.select_all"), 131, v.has_notes, false, hint(command_modifier, Key::a)),
                   Action::of(ActionTag::SelectAll));
        action_row(m, out, app_row(translate(c, "menu.same_pitch"), 93, v.has_selection),
                   Action::of(ActionTag::SwitchStringSamePitch).with_i32(0));
        action_row(m, out, app_row(translate(c, "menu.quantize"), 94, v.has_notes, false, hint({}, Key::q)),
                   Action::of(ActionTag::Quantize));
        action_row(m, out, app_row(translate(c, "menu.optimize_fingering"), 217, v.has_notes),
                   Action::of(ActionTag::OptimizeFingering));
    });
}

}  // namespace murrel_quindle::views
