/*
 * Feeds single key presses to keyboard_shortcuts and compares the actions it returns, written out
 * as short strings. The handler gets the shell's state read-only plus a UiState it may change, so
 * the tests look at both the returned list and that copy. The expectations cover which conditions
 * let a key through, what an open dialog or a focused text field takes away, and how digits typed
 * in quick succession form one fret number. The last two tests hold the handler, the shortcut
 * table and the help dialog to one another.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "murrel-quindle/state/actions/shortcut_table.hpp"
#include "murrel-quindle/state/actions/shortcuts.hpp"
#include "murrel-quindle/state/frame/draw_frame.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "shell_fixture.hpp"

namespace {

using namespace mq_shell_test;
using ui_toolkit::Key;
using ui_toolkit::KeyEvent;
using ui_toolkit::Modifiers;
using T = ActionTag;

// Fills the fields in the order alt, command, shift, command. The command argument goes into two
// of them, so a chord made here reads the same whichever of the two is looked at.
Modifiers mods(bool command, bool shift, bool alt) { return {alt, command, shift, command}; }

// The conditions a shortcut may depend on, given by position: {true, true, false, true} is notes,
// a selection, an empty clipboard and a running job. A selection needs notes as well, since it
// refers to one of them.
struct State {
    bool notes = false, selection = false, clipboard = false, busy = false;
};

Shell make(const State& s) {
    Shell shell;
    // An open dialog takes every key, so with the startup page showing none of the presses would
    // yield an action.
    shell.state.committed_ui.startup_open = 0;
    if (s.notes) shell.give_notes(3);
    if (s.selection) shell.state.selection = {"note-1"};
    // One default clip is enough, as pasting is offered as soon as the clipboard is not empty.
    if (s.clipboard) shell.state.clipboard.push_back({});
    if (s.busy) shell.state.current_job = CurrentJob{{1, 1}, std::nullopt, 0.1f, "Working"};
    return shell;
}

// Writes a list as "SetFret(1), SetFret(12)", and an empty list as an empty string. Arguments
// appear only for the tags in the switch. For any other tag the name alone is compared, so a wrong
// argument there goes unnoticed until a case is added.
std::string describe(const ActionList& list) {
    std::string out;
    for (const Action& a : list) {
        if (!out.empty()) out += ", ";
        out += action_tag_name(static_cast<std::uint8_t>(a.tag));
        switch (a.tag) {
            // Strings first, then milliseconds, both signed: "(1,0)" is one string down and
            // "(0,-125)" is one sixteenth earlier.
            case T::MoveNotesBy: out += "(" + std::to_string(a.word_i32()) + "," + std::to_string(a.v1_i64()) + ")"; break;
            case T::TransposeNotes: out += "(" + std::to_string(a.word_i32()) + ")"; break;
            case T::SetFret:
            case T::ShowSettings:
            case T::ShowExport:
            case T::ShowShortcuts: out += "(" + std::to_string(a.a) + ")"; break;
            case T::Seek: out += "(" + std::to_string(a.v1) + ")"; break;
            default: break;
        }
    }
    return out;
}

// One key going down in one frame, with its modifiers set both on the event and on the frame. The
// ui is a reference because the handler leaves traces in it: reuse the same one to let presses
// build on each other, or pass a new copy to keep them apart. The fixed time matters only to the
// fret digits.
ActionList press(const Shell& shell, UiState& ui, Key key, Modifiers m, bool repeat = false, double now = 10) {
    FrameKeys keys;
    keys.presses.push_back(KeyEvent{key, true, repeat, m});
    keys.modifiers = m;
    keys.now = now;
    return keyboard_shortcuts(keys, shell.state, ui);
}

TEST(Shortcuts, EachChordMakesItsAction) {
    struct Case {
        Key key;
        Modifiers m;
        State setup;
        const char* expected;
    };
    const Modifiers none{}, shift = mods(false, true, false), alt = mods(false, false, true),
                    alt_shift = mods(false, true, true), cmd = mods(true, false, false), cmd_shift = mods(true, true, false);
    // The busy state also has notes and a selection, so when a key yields nothing there, the job
    // is the reason.
    const State empty{}, notes{true}, selected{true, true}, all{true, true, true}, busy_sel{true, true, false, true};
    // An empty string means the key does nothing in that state. Rows for the same key show its
    // condition: Space plays with notes, and does nothing on an empty session or during a job.
    // Escape and Ctrl+Q still answer while a job runs, whereas Ctrl+N does not.
    const Case cases[] = {
        {Key::escape, none, empty, "ClearSelection"},
        {Key::escape, none, busy_sel, "ClearSelection"},
        {Key::down, none, selected, "MoveNotesBy(1,0)"},
        {Key::up, none, selected, "MoveNotesBy(-1,0)"},
        {Key::up, shift, selected, "MoveNotesBy(-1,0)"},
        {Key::up, alt, selected, "TransposeNotes(1)"},
        {Key::down, alt, selected, "TransposeNotes(-1)"},
        {Key::up, alt_shift, selected, "TransposeNotes(12)"},
        {Key::down, alt_shift, selected, "TransposeNotes(-12)"},
        {Key::up, none, notes, ""},
        {Key::left, none, selected, "MoveNotesBy(0,-125)"},  // a sixteenth at 120 BPM
        {Key::right, shift, selected, "MoveNotesBy(0,10)"},
        {Key::backspace, none, selected, "DeleteNotes"},
        {Key::delete_key, none, selected, "DeleteNotes"},
        {Key::delete_key, none, notes, ""},
        {Key::space, none, notes, "PlayPause"},
        {Key::space, none, empty, ""},
        {Key::home, none, notes, "Seek(0)"},
        {Key::end, none, notes, "Seek(16000)"},
        {Key::question_mark, none, empty, "ShowShortcuts(1)"},
        {Key::slash, shift, empty, "ShowShortcuts(1)"},
        {Key::slash, none, empty, ""},
        {Key::open_bracket, none, notes, "LoopSetA"},
        {Key::close_bracket, none, notes, "LoopSetB"},
        {Key::open_bracket, none, empty, ""},
        {Key::a, none, empty, "ToggleAuditionOnEdit"},
        {Key::f, none, empty, "FitTimeline"},
        {Key::l, none, notes, "LoopToggle"},
        {Key::l, none, empty, ""},
        {Key::q, none, notes, "Quantize"},
        {Key::q, none, empty, ""},
        {Key::s, none, selected, "SwitchStringSamePitch"},
        {Key::num7, none, selected, "SetFret(7)"},
        {Key::num7, shift, selected, ""},
        {Key::num7, none, notes, ""},
        {Key::space, none, busy_sel, ""},
        {Key::q, cmd, empty, "Quit"},
        {Key::q, cmd, busy_sel, "Quit"},
        {Key::comma, cmd, empty, "ShowSettings(1)"},
        {Key::a, cmd, notes, "SelectAll"},
        {Key::a, cmd, empty, ""},
        {Key::c, cmd, selected, "CopyNotes"},
        {Key::d, cmd, selected, "DuplicateNotes"},
        {Key::e, cmd, notes, "ShowExport(1)"},
        {Key::e, cmd, empty, ""},
        {Key::n, cmd, empty, "NewBlank"},
        {Key::o, cmd, empty, "OpenAudioDialog"},
        {Key::o, cmd_shift, empty, "OpenProjectDialog"},
        {Key::s, cmd, notes, "Save"},
        {Key::s, cmd_shift, notes, "SaveAs"},
        {Key::s, cmd, empty, ""},
        {Key::v, cmd, all, "PasteNotes"},
        {Key::v, cmd, selected, ""},
        {Key::x, cmd, selected, "CutNotes"},
        {Key::y, cmd, empty, "Redo"},
        {Key::z, cmd, empty, "Undo"},
        {Key::z, cmd_shift, empty, "Redo"},
        {Key::n, cmd, busy_sel, ""},
    };
    for (const Case& c : cases) {
        Shell shell = make(c.setup);
        // A new copy per row, so a dialog opened by one chord cannot swallow the key of the next.
        UiState ui = shell.state.committed_ui;
        EXPECT_EQ(describe(press(shell, ui, c.key, c.m)), c.expected)
            << "key " << int(c.key) << " cmd " << c.m.command << " shift " << c.m.shift << " alt " << c.m.alt;
    }
}

// Ctrl+Left / Ctrl+Right pick one note at a time in the order the song plays them, from the
// selection or, with none, from the playhead; held down they run on.
TEST(Shortcuts, CtrlArrowsStepThroughTheNotesInTime) {
    struct Case {
        const char* name;
        // With several notes selected, Right goes on from the latest of them and Left from the
        // earliest: from d and a, Right gives c, and from a and c, Left gives b.
        std::set<std::string, std::less<>> selection;
        // Used when the selection names no existing note. Right takes the first note at or after
        // it, so 1000 gives a, and Left the last one before it, so 700 gives b. Past either end
        // the outermost note is taken.
        std::uint64_t playhead;
        Key key;
        bool repeat;
        const char* expected;  // the note picked, "" for none
    };
    // Stored out of time order, as edits leave them: in time d (0 ms), b (500), a (1000), c (1500).
    const Case cases[] = {
        {"next after the selection", {"note-b"}, 0, Key::right, false, "note-a"},
        {"previous before the selection", {"note-a"}, 0, Key::left, false, "note-b"},
        {"held down", {"note-b"}, 0, Key::right, true, "note-a"},
        {"after the last of several", {"note-d", "note-a"}, 0, Key::right, false, "note-c"},
        {"before the first of several", {"note-a", "note-c"}, 0, Key::left, false, "note-b"},
        {"the last stays", {"note-c"}, 0, Key::right, false, "note-c"},
        {"the first stays", {"note-d"}, 0, Key::left, false, "note-d"},
        {"none selected: from the playhead on", {}, 700, Key::right, false, "note-a"},
        {"none selected: on the playhead", {}, 1000, Key::right, false, "note-a"},
        {"none selected: before the playhead", {}, 700, Key::left, false, "note-b"},
        {"none selected: past the end", {}, 9000, Key::right, false, "note-c"},
        {"none selected: before the start", {}, 0, Key::left, false, "note-d"},
        {"selection of a deleted note", {"note-x"}, 1200, Key::right, false, "note-c"},
    };
    for (const Case& c : cases) {
        Shell shell = make({});
        const std::pair<const char*, std::uint64_t> stored[] = {{"note-a", 1000}, {"note-b", 500}, {"note-c", 1500}, {"note-d", 0}};
        for (const auto& [id, start] : stored) {
            BassNote n;
            n.id = id;
            n.start_ms = start;
            n.end_ms = start + 400;
            // Gives each note its own pitch, 40 for d up to 43 for c, so the pitch auditioned at
            // the end shows which note was picked.
            n.pitch = 40 + static_cast<int>(start / 500);
            n.velocity = 90;
            shell.state.session.notes.push_back(n);
        }
        shell.state.selection = c.selection;
        shell.state.session.playback.position_ms = c.playhead;
        UiState& ui = shell.state.committed_ui;
        const ActionList out = press(shell, ui, c.key, mods(true, false, false), c.repeat);
        // Select, seek and audition come at the least, and a change of view may stand between
        // them. Stopping here keeps the indexing below within the list.
        ASSERT_GE(out.size(), 3u) << c.name << ": " << describe(out);
        ASSERT_EQ(out[0].tag, T::SelectNote) << c.name;
        ASSERT_EQ(out[0].ids.size(), 1u) << c.name;
        EXPECT_EQ(*out[0].ids.begin(), c.expected) << c.name;
        // Every row names a stored note, so the result can be dereferenced without a check. A row
        // expecting no note would need one.
        const auto picked = std::ranges::find(shell.state.session.notes, std::string(c.expected), &BassNote::id);
        EXPECT_EQ(describe({out[1]}), "Seek(" + std::to_string(picked->start_ms) + ")") << c.name;
        // Taken from the back and not by index, since an action that moves the view may come
        // before it.
        EXPECT_EQ(out.back().tag, T::AuditionNote) << c.name;
        EXPECT_EQ(out.back().word, static_cast<std::uint32_t>(picked->pitch)) << c.name;
    }
    // A note outside the part of the song on screen comes into view; one on screen leaves it.
    Shell zoomed = make({});
    zoomed.give_notes(40);  // 0 .. 19.5 s
    zoomed.state.session.zoom = 4.0f;  // about 5 s on screen, from 0
    zoomed.state.selection = {"note-30"};  // 14.5 s
    // From note-30 at 14.5 s the step goes to note-31 at 15 s, well outside the 5 s on screen.
    const ActionList far = press(zoomed, zoomed.state.committed_ui, Key::right, mods(true, false, false));
    const auto view = std::ranges::find(far, T::SetViewStart, &Action::tag);
    ASSERT_NE(view, far.end()) << describe(far);
    EXPECT_LE(view->v1, 15000u);
    // Together with the line above, this puts the new start between 11001 and 15000 ms. The note
    // then begins within the first 4 s of a view about 5 s wide, without fixing its exact place.
    EXPECT_GT(view->v1 + 4000, 15000u);
    zoomed.state.selection = {"note-2"};
    // The next note starts at 1 s and is already visible, so only select, seek and audition
    // remain. The press above merely returned its actions, and the view still starts at 0.
    EXPECT_EQ(press(zoomed, zoomed.state.committed_ui, Key::right, mods(true, false, false)).size(), 3u);
    // Nothing to pick from, or busy: nothing happens.
    Shell empty = make({});
    EXPECT_EQ(describe(press(empty, empty.state.committed_ui, Key::right, mods(true, false, false))), "");
    Shell busy = make({true, true, false, true});
    EXPECT_EQ(describe(press(busy, busy.state.committed_ui, Key::right, mods(true, false, false))), "");
}

TEST(Shortcuts, RepeatsCountOnlyForNudging) {
    // Notes and a selection are present, so the keys that yield nothing below are held back by the
    // repeat flag alone. Up and Down count as changes of string, not as nudging, and Space held
    // down must not keep switching playback.
    Shell shell = make({true, true});
    UiState ui = shell.state.committed_ui;
    EXPECT_EQ(describe(press(shell, ui, Key::right, {}, true)), "MoveNotesBy(0,125)");
    EXPECT_EQ(describe(press(shell, ui, Key::space, {}, true)), "");
    EXPECT_EQ(describe(press(shell, ui, Key::down, {}, true)), "");
    EXPECT_EQ(describe(press(shell, ui, Key::z, mods(true, false, false), true)), "");
}

TEST(Shortcuts, DialogsAndFocusedFieldsTakeTheKeys) {
    Shell shell = make({true, true});
    for (auto open : {&UiState::startup_open, &UiState::settings_open, &UiState::about_open, &UiState::export_open,
                      &UiState::shortcuts_open}) {
        // Starts from the committed copy each time, so exactly one of the dialogs is open and each
        // flag is shown to be enough by itself.
        UiState ui = shell.state.committed_ui;
        ui.*open = 1;
        EXPECT_TRUE(press(shell, ui, Key::escape, {}).empty());
        EXPECT_TRUE(press(shell, ui, Key::space, {}).empty());
        // Ctrl+Q gets through even while a job runs, but not past an open dialog.
        EXPECT_TRUE(press(shell, ui, Key::q, mods(true, false, false)).empty());
    }
    UiState pending = shell.state.committed_ui;
    // A question waiting for its answer blocks the keys in the same way, without any of the dialog
    // flags being set.
    pending.pending_confirm = PendingConfirm::Quit;
    EXPECT_TRUE(press(shell, pending, Key::space, {}).empty());
    // A text field being edited keeps its bare keys (digits, Space, Backspace, Escape, the
    // arrows); the Ctrl keys it left (it takes its own select, copy, paste and typing undo)
    // are the window's.
    struct Case {
        Key key;
        Modifiers m;
        std::string expected;
    };
    // The shell has notes and a selection, so each of these keys would act outside a text field,
    // and an empty result is due to the focus. Ctrl+D passes because the field has no use for it.
    const Case cases[] = {
        {Key::space, {}, ""},
        {Key::num7, {}, ""},
        {Key::backspace, {}, ""},
        {Key::delete_key, {}, ""},
        {Key::escape, {}, ""},
        {Key::left, {}, ""},
        {Key::up, mods(false, false, true), ""},
        {Key::s, {}, ""},
        {Key::s, mods(true, false, false), "Save"},
        {Key::s, mods(true, true, false), "SaveAs"},
        {Key::z, mods(true, false, false), "Undo"},
        {Key::z, mods(true, true, false), "Redo"},
        {Key::y, mods(true, false, false), "Redo"},
        {Key::e, mods(true, false, false), "ShowExport(1)"},
        {Key::o, mods(true, false, false), "OpenAudioDialog"},
        {Key::d, mods(true, false, false), "DuplicateNotes"},
        {Key::q, mods(true, false, false), "Quit"},
    };
    for (const Case& c : cases) {
        UiState ui = shell.state.committed_ui;
        // Built by hand because press() has no way to set text_focus.
        FrameKeys keys;
        keys.presses.push_back(KeyEvent{c.key, true, false, c.m});
        keys.modifiers = c.m;
        keys.text_focus = true;
        EXPECT_EQ(describe(keyboard_shortcuts(keys, shell.state, ui)), c.expected)
            << static_cast<int>(c.key) << " ctrl " << c.m.command << " shift " << c.m.shift;
    }
}

// Press and release of a chord in one frame: the frame's modifier state has already moved on,
// the press still carries Ctrl (scripted input, a fast typist on a slow frame).
TEST(Shortcuts, APressCarriesItsOwnModifiers) {
    Shell shell = make({});
    UiState ui = shell.state.committed_ui;
    FrameKeys keys;
    // The frame's own modifiers are left at none, so Ctrl can only come from the event.
    keys.presses.push_back(KeyEvent{Key::o, true, false, mods(true, false, false)});
    EXPECT_EQ(describe(keyboard_shortcuts(keys, shell.state, ui)), "OpenAudioDialog");
    // Changes the event alone. Reading Shift from the frame would give the audio dialog again.
    keys.presses.front().modifiers = mods(true, true, false);
    EXPECT_EQ(describe(keyboard_shortcuts(keys, shell.state, ui)), "OpenProjectDialog");
}

TEST(Shortcuts, OpeningDialogsAndEscapeChangeThePassCopy) {
    Shell shell = make({true, true});
    UiState ui = shell.state.committed_ui;
    // The returned actions are dropped on purpose: what counts is that the handler has already
    // opened the dialog in the ui it was given, within the same pass.
    press(shell, ui, Key::comma, mods(true, false, false));
    EXPECT_EQ(ui.settings_open, 1);
    // Back to a state with no dialog open, otherwise the settings opened above would swallow
    // Ctrl+E.
    ui = shell.state.committed_ui;
    press(shell, ui, Key::e, mods(true, false, false));
    EXPECT_EQ(ui.export_open, 1);
    ui = shell.state.committed_ui;
    // Half-typed fret digits and an open note menu are both pending input, and a single Escape has
    // to clear the two together.
    ui.fret_digit_text = "1";
    ui.timeline.context_menu_note = "note-2";
    press(shell, ui, Key::escape, {});
    EXPECT_TRUE(ui.fret_digit_text.empty());
    EXPECT_FALSE(ui.timeline.context_menu_note);
}

TEST(Shortcuts, FretDigitsFormOneNumberWithinAShortPause) {
    struct Case {
        std::vector<std::pair<int, double>> digits;  // digit, time
        const char* expected;
    };
    // The first digit acts at once, and a second one soon after replaces it by the joined number
    // if that is a fret: 2 then 4 gives 24, but 25 and 30 are too high, so the new digit stands
    // alone. After 12 a further 3 would make 123 and starts again. A gap of 0.5 s still joins and
    // 0.9 s does not.
    const Case cases[] = {
        {{{1, 0.0}, {2, 0.5}}, "SetFret(1), SetFret(12)"},
        {{{2, 0.0}, {4, 0.1}}, "SetFret(2), SetFret(24)"},
        {{{2, 0.0}, {5, 0.1}}, "SetFret(2), SetFret(5)"},
        {{{3, 0.0}, {0, 0.1}}, "SetFret(3), SetFret(0)"},
        {{{1, 0.0}, {2, 0.1}, {3, 0.2}}, "SetFret(1), SetFret(12), SetFret(3)"},
        {{{1, 0.0}, {2, 0.9}}, "SetFret(1), SetFret(2)"},
        {{{1, 5.0}, {2, 4.0}}, "SetFret(1), SetFret(2)"},  // a clock that went back starts afresh
    };
    for (const Case& c : cases) {
        Shell shell = make({true, true});
        // One ui for the whole row: the digit typed before and its time have to survive from one
        // press to the next.
        UiState ui = shell.state.committed_ui;
        ActionList all;
        for (auto [digit, t] : c.digits) {
            // Relies on the digit keys following one another from num0, so that adding 7 gives
            // num7.
            for (Action& a : press(shell, ui, static_cast<Key>(int(Key::num0) + digit), {}, false, t)) all.push_back(a);
        }
        EXPECT_EQ(describe(all), c.expected);
    }
}

// Help › Keyboard Shortcuts tells the truth: on a session where every condition holds, every
// key with every combination of Command, Shift and Alt makes an action exactly when a row of
// the shortcut table stands for it, and the dialog shows the table's rows in its groups.
TEST(Shortcuts, TheShortcutsPageListsEveryKeyTheHandlerAnswers) {
    const Shell shell = make({true, true, true});
    // Walks the key values by number up to context_menu, so a new key is covered only if its value
    // lies in that range.
    for (int k = 1; k <= int(Key::context_menu); ++k) {
        for (int bits = 0; bits < 8; ++bits) {
            // Bit 1 is Command, 2 is Shift and 4 is Alt, so 5 means Command with Alt.
            const Modifiers m = mods(bits & 1, bits & 2, bits & 4);
            // Some chords open a dialog in this copy, which would silence all the combinations
            // after them if it were kept.
            UiState ui = shell.state.committed_ui;
            const ActionList acts = press(shell, ui, Key(k), m);
            const ShortcutRow* row = shortcut_row_of(Key(k), m);
            // The note menu's keys are the focused canvas's, F10 the menu bar's (tests of their own hold them).
            EXPECT_EQ(!acts.empty(), row != nullptr && !row->elsewhere)
                << "key " << k << (m.command ? " Cmd" : "") << (m.shift ? " Shift" : "") << (m.alt ? " Alt" : "") << ": "
                << describe(acts) << (row ? " listed as " + std::string(row->keys) : " not listed");
        }
    }
    const auto catalog = app_catalog(Locale::En);
    const auto dialog = shortcuts_dialog_options(catalog);
    ASSERT_EQ(dialog.groups.size(), 3u);
    std::size_t i = 0;
    // The next unread entry of each group. Rows of different groups may be mixed in the table, but
    // within a group the dialog must keep the table's order.
    std::vector<std::size_t> seen(3, 0);
    for (const ShortcutRow& row : shortcut_rows()) {
        const auto g = static_cast<std::size_t>(row.group);
        ASSERT_LT(seen[g], dialog.groups[g].entries.size()) << row.keys;
        const auto& entry = dialog.groups[g].entries[seen[g]++];
        EXPECT_EQ(entry.keys, row.keys);
        // A label equal to its key means that the lookup found no text for it.
        EXPECT_NE(entry.label, row.label_key) << "no catalogue text for " << row.label_key;
        ++i;
    }
    // Every entry has been matched with a row, so the dialog shows nothing beyond the table.
    for (std::size_t g = 0; g < 3; ++g) EXPECT_EQ(seen[g], dialog.groups[g].entries.size());
    // An empty table and an empty dialog would agree with each other, so a least number of rows is
    // required as well.
    EXPECT_GE(i, 25u);
}

}  // namespace

// The page names each key once: the Up / Down row's own text names Alt's semitone, so Alt
// and Alt+Shift on the arrows belong to that row, and no other row repeats a label or keys.
TEST(Shortcuts, TheShortcutsPageNamesEachKeyOnce) {
    for (const Key k : {Key::up, Key::down})
        for (int bits = 0; bits < 4; ++bits) {
            // Bit 1 is Shift and 2 is Alt, with Command left out, which gives the plain arrow,
            // Shift, Alt, and both together.
            const ShortcutRow* row = shortcut_row_of(k, mods(false, bits & 1, bits & 2));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->label_key, "shortcuts.string_transpose") << int(k) << " bits " << bits;
            EXPECT_EQ(row->keys, "Up / Down");
        }
    const auto dialog = shortcuts_dialog_options(app_catalog(Locale::En));
    std::set<std::string> labels, keys;
    for (const auto& group : dialog.groups)
        for (const auto& entry : group.entries) {
            // insert reports false in second when the text is already in the set, and sharing one
            // set across the groups finds repeats between them too.
            EXPECT_TRUE(labels.insert(entry.label).second) << "label twice: " << entry.label;
            EXPECT_TRUE(keys.insert(entry.keys).second) << "keys twice: " << entry.keys;
        }
    // The one row has to mention the Alt chords itself, since they have no row of their own.
    EXPECT_TRUE(labels.contains("Change String / Alt+\u2191\u2193 Transpose Semitone"));
}
