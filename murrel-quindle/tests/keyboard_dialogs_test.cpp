// The window's dialogs and canvases under the keyboard alone, through the application's own
// pass: each dialog opens on its first action (not its close button), Tab and Shift+Tab stay
// inside it, its controls have names of their own, Escape closes it and gives the focus back
// to what held it (or to the timeline when nothing did), Enter activates the focused button;
// a menu title the focus came back to leaves the shortcuts alone; a focused piano roll says
// which note the keys picked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app_window.hpp"
#include "murrel-quindle/state/jobs/jobs.hpp"

namespace {

using namespace ui_toolkit;

std::vector<Event> key_press(Key k, Modifiers m = {}) {
    return {KeyEvent{k, true, false, m}, KeyEvent{k, false, false, m}};
}

const Modifiers ctrl{false, true, false, true};
const Modifiers shift{false, false, true, false};

class Window : public mq_shell_test::AppWindow {
public:
    Window() { load_demo(); }
    void press(Key k, Modifiers m = {}) {
        frame(key_press(k, m));
        settle();
    }
    const AccessNode* control(std::string_view label, std::optional<AccessKind> kind = std::nullopt) const {
        for (const auto& n : out.access.nodes)
            if (n.label == label && n.kind != AccessKind::label && (!kind || n.kind == *kind)) return &n;
        return nullptr;
    }
    void focus(std::string_view label, AccessKind kind) {
        const AccessNode* n = control(label, kind);
        ASSERT_NE(n, nullptr) << label;
        frame({}, {AccessRequest{n->id, AccessRequest::Kind::focus, 0}});
        settle();
    }
    const AccessNode* focused_node() const {
        for (const auto& n : out.access.nodes)
            if (n.focused) return &n;
        return nullptr;
    }
    std::string focused_label() const {
        const AccessNode* n = focused_node();
        return n ? n->label.value_or("<no label>") : "<nothing>";
    }
    // The dialog the node lies in (its label), or empty.
    std::string dialog_of(const AccessNode* n) const {
        while (n) {
            if (n->kind == AccessKind::dialog) return n->label.value_or("<dialog>");
            n = out.access.find(n->parent);
        }
        return {};
    }
    std::vector<std::string> dialogs() const {
        std::vector<std::string> out_labels;
        for (const auto& n : out.access.nodes)
            if (n.kind == AccessKind::dialog) out_labels.push_back(n.label.value_or(""));
        return out_labels;
    }
    // Names that two controls of the dialog share.
    std::vector<std::string> shared_names_in(const std::string& dialog) const {
        std::map<std::string, int> seen;
        for (const auto& n : out.access.nodes)
            if (n.label && !n.label->empty() && n.kind != AccessKind::label && n.kind != AccessKind::dialog &&
                dialog_of(&n) == dialog)
                ++seen[*n.label];
        std::vector<std::string> shared;
        for (const auto& [name, count] : seen)
            if (count > 1) shared.push_back(name);
        return shared;
    }
    Id timeline() const {
        const AccessNode* n = control("Timeline", AccessKind::group);
        return n ? n->id : Id{};
    }
};

TEST(KeyboardDialogs, EachOpensOnItsFirstActionKeepsTabInsideAndGivesTheFocusBack) {
    struct Case {
        const char* name;
        std::function<void(Window&)> open;
        const char* first_action;
    };
    const Case cases[] = {
        {"settings", [](Window& w) { w.press(Key::comma, ctrl); }, "Dark"},  // the chosen appearance
        {"export", [](Window& w) { w.press(Key::e, ctrl); }, "Export MIDI Bass Track (.mid)"},
        {"shortcuts", [](Window& w) { w.press(Key::slash, shift); }, "Playback"},
        {"unsaved changes", [](Window& w) {
             w.shell.state.session.dirty = true;
             w.press(Key::n, ctrl);
         }, "Save As\u2026"},  // what Enter does: save (no project file yet: it asks where)
    };
    for (const Case& c : cases)
      for (const bool from_button : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (from_button ? " from Zoom In" : " with nothing focused"));
        Window w;
        if (from_button) w.focus("Zoom In", AccessKind::button);
        const Id opener = from_button ? w.ctx().focused() : w.timeline();
        ASSERT_FALSE(opener.is_null());
        c.open(w);
        ASSERT_EQ(w.dialogs().size(), 1u);
        const std::string dialog = w.dialogs().front();
        EXPECT_EQ(w.focused_label(), c.first_action);
        EXPECT_EQ(w.dialog_of(w.focused_node()), dialog);
        EXPECT_TRUE(w.ctx().focus_visible(w.ctx().focused())) << "opened by a key: the ring shows";
        EXPECT_EQ(w.shared_names_in(dialog), std::vector<std::string>{}) << "each control says what it does";
        // The tile beside the title is no image named by its icon ("keyboard", "settings": an
        // English word under every language).
        for (const auto& n : w.out.access.nodes)
            if (n.kind == AccessKind::image) {
                EXPECT_FALSE(n.label) << n.label.value_or("");
            }
        // Round the dialog both ways: never beneath it, and back where it began.
        std::vector<Id> tabbed;
        for (const Modifiers m : {Modifiers{}, shift}) {
            const std::string start = w.focused_label();
            bool came_back = false;
            for (int i = 0; i < 40 && !came_back; ++i) {
                if (m == Modifiers{}) tabbed.push_back(w.ctx().focused());
                w.press(Key::tab, m);
                ASSERT_EQ(w.dialog_of(w.focused_node()), dialog) << "Tab " << i << " reached " << w.focused_label();
                came_back = w.focused_label() == start;
            }
            EXPECT_TRUE(came_back);
        }
        // Browsing the dialog meets its controls as Tab does, its footer placed from the right
        // too, from its first action on.
        {
            std::vector<Id> browsed;
            const auto walk = [&](const auto& self, Id parent) -> void {
                for (const auto& n : w.out.access.nodes)
                    if (n.parent == parent && n.id != parent) {
                        browsed.push_back(n.id);
                        self(self, n.id);
                    }
            };
            walk(walk, Id{});
            const auto at = [&](Id id) { return std::ranges::find(browsed, id) - browsed.begin(); };
            std::vector<Id> read = tabbed;
            std::ranges::sort(read, {}, at);
            std::ranges::rotate(read, std::ranges::find(read, tabbed.front()));
            const auto label_of = [&](Id id) {
                const AccessNode* n = w.out.access.find(id);
                return n ? n->label.value_or("") : std::string("?");
            };
            std::vector<std::string> tab_names, read_names;
            for (Id id : tabbed) tab_names.push_back(label_of(id));
            for (Id id : read) read_names.push_back(label_of(id));
            EXPECT_EQ(read_names, tab_names);
        }
        w.press(Key::escape);
        EXPECT_TRUE(w.dialogs().empty());
        EXPECT_EQ(w.ctx().focused(), opener) << "the focus is back on Zoom In, or on the timeline";
        EXPECT_TRUE(w.ctx().focus_visible(w.ctx().focused())) << "closed by a key: the ring shows";
        if (!from_button) {
            // The focused timeline leaves Space to the shortcuts: Play/Pause, as before the dialog
            // (played on a silent output: the test machine may have no sound card).
            ::setenv("MURREL_QUINDLE_AUDIO_OUTPUT", "null", 0);
            const auto status = w.shell.state.session.playback.status;
            w.press(Key::space);
            EXPECT_NE(w.shell.state.session.playback.status, status) << "Space is Play/Pause on the timeline";
            EXPECT_EQ(w.ctx().focused(), opener);
        }
      }
}

// A dialog chosen from a menu, by the keyboard and by the pointer: its row went with the menu,
// so when the dialog closes the focus is on the menu's title, where the user started.
TEST(KeyboardDialogs, ADialogChosenFromAMenuGivesTheFocusBackToTheMenuTitle) {
    struct Case {
        const char* menu;
        const char* row;
        const char* dialog;
        bool by_pointer;
    };
    const Case cases[] = {
        {"File", "Export\u2026", "Export Bass Session", false},
        {"Help", "Keyboard Shortcuts\u2026", "Keyboard Shortcuts", false},
        {"Help", "About Murrel Quindle", "Murrel Quindle", false},
        {"File", "Export\u2026", "Export Bass Session", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + (c.by_pointer ? " by pointer" : " by keys"));
        Window w;
        if (c.by_pointer) {
            for (const char* label : {c.menu, c.row}) {
                const AccessNode* n = w.control(label);
                ASSERT_NE(n, nullptr) << label;
                const Vec2 p = n->rect.center();
                w.frame({PointerMovedEvent{p}});
                w.frame({PointerButtonEvent{p, PointerButton::primary, true, {}}, PointerButtonEvent{p, PointerButton::primary, false, {}}});
                w.settle();
            }
        } else {
            // Tab reaches the menu bar; Enter opens the menu on its first row, Down walks it.
            for (int i = 0; i < 200 && w.focused_label() != c.menu; ++i) w.press(Key::tab);
            ASSERT_EQ(w.focused_label(), c.menu);
            w.press(Key::enter);
            for (int i = 0; i < 30 && w.focused_label() != c.row; ++i) w.press(Key::down);
            ASSERT_EQ(w.focused_label(), c.row);
            w.press(Key::enter);
        }
        ASSERT_EQ(w.dialogs(), (std::vector<std::string>{c.dialog}));
        EXPECT_EQ(w.dialog_of(w.focused_node()), c.dialog) << "the dialog took the focus: " << w.focused_label();
        // The dots between the About's links are drawn, not read out.
        for (const auto& n : w.out.access.nodes)
            EXPECT_NE(n.label, std::optional<std::string>("\u00B7")) << "a separator read as a label in " << c.dialog;
        w.press(Key::escape);
        EXPECT_TRUE(w.dialogs().empty());
        EXPECT_EQ(w.focused_label(), c.menu) << "the focus is back on the menu's title";
        EXPECT_TRUE(w.ctx().focus_visible(w.ctx().focused())) << "closed by a key: the ring shows";
        // A menu title is no text field: the window's shortcuts still work there, and the
        // menu stays shut.
        const auto& notes = w.shell.state.session.notes;
        w.press(Key::a, ctrl);
        EXPECT_EQ(w.shell.state.selection.size(), notes.size()) << "Ctrl+A selected every note";
        std::vector<int> before;
        for (const auto& n : notes) before.push_back(n.pitch);
        w.press(Key::up, Modifiers{true, false, false, false});
        ASSERT_EQ(notes.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(notes[i].pitch, before[i] + 1) << "Alt+Up transposed";
        EXPECT_EQ(w.focused_label(), c.menu);
        for (const auto& n : w.out.access.nodes)
            EXPECT_NE(n.kind, AccessKind::menu) << "a menu opened: " << n.label.value_or("");
    }
}

// The appearance choice is one Tab stop that lands on the chosen appearance: the settings open
// on it, the arrows change it, and Tab goes on to the next control, not the next segment.
TEST(KeyboardDialogs, TheAppearanceChoiceIsOneTabStopOnTheChosenAppearance) {
    Window w;
    w.press(Key::comma, ctrl);
    ASSERT_EQ(w.focused_label(), "Dark") << "the settings open on the chosen appearance, not on System";
    w.press(Key::left);
    EXPECT_EQ(w.focused_label(), "Light");
    EXPECT_EQ(w.shell.state.settings.appearance.appearance, std::optional<std::string>("light"));
    w.press(Key::tab);
    const std::string next = w.focused_label();
    EXPECT_TRUE(next != "Dark" && next != "System") << "the other segments are no Tab stops: " << next;
    EXPECT_EQ(w.dialog_of(w.focused_node()), "Studio Settings");
    w.press(Key::tab, shift);
    EXPECT_EQ(w.focused_label(), "Light") << "back on the chosen appearance";
    w.press(Key::escape);
    w.press(Key::comma, ctrl);
    EXPECT_EQ(w.focused_label(), "Light");
    const AccessNode* light = w.focused_node();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->kind, AccessKind::radio_button);
    EXPECT_EQ(light->selected, true);
    // The language choice says what it sets, not only the language chosen ("English").
    EXPECT_NE(w.control("Interface Language: English", AccessKind::combo_box), nullptr);
}

TEST(KeyboardDialogs, EnterActivatesTheFocusedButtonOfTheQuestion) {
    Window w;
    const auto notes = w.shell.state.session.notes.size();
    ASSERT_GT(notes, 0u);
    w.shell.state.session.dirty = true;
    w.press(Key::n, ctrl);
    // Reading order: Discard Changes at the far left, then Cancel and Save As… at the right.
    ASSERT_EQ(w.focused_label(), "Save As\u2026");
    w.press(Key::tab, shift);
    ASSERT_EQ(w.focused_label(), "Cancel");
    w.press(Key::enter);
    EXPECT_TRUE(w.dialogs().empty());
    EXPECT_EQ(w.shell.state.session.notes.size(), notes) << "Cancel kept the session";
    // Save As… whose file dialog is cancelled: nothing is lost and the question is over.
    w.press(Key::n, ctrl);
    w.press(Key::enter);
    EXPECT_TRUE(w.dialogs().empty());
    EXPECT_EQ(w.shell.state.session.notes.size(), notes);
    EXPECT_TRUE(w.shell.state.session.dirty);
    EXPECT_EQ(w.ctx().focused(), w.timeline()) << "the focus is back where the keyboard goes on";
    // Saved: the question waits, busy, until the bundle is written, then starts the new session.
    w.shell.state.file_dialogs = murrel_quindle::state::file_dialogs::FileDialogs::scripted({"/tmp/kept.murq"});
    w.press(Key::n, ctrl);
    w.press(Key::enter);
    const auto* save = w.shell.last_job<murrel_quindle_engine::service::worker::SaveBundle>();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->target_path, std::filesystem::path("/tmp/kept.murq"));
    w.settle();
    ASSERT_EQ(w.dialogs().size(), 1u) << "the question stays while the save runs";
    EXPECT_EQ(w.shell.state.session.notes.size(), notes);
    murrel_quindle::state::handle_job_event(
        w.shell.state, murrel_quindle_engine::service::worker::BundleSaved{save->document, "/tmp/kept.murq", std::nullopt, save->ticket});
    w.settle();
    EXPECT_TRUE(w.dialogs().empty());
    EXPECT_TRUE(w.shell.state.session.notes.empty()) << "the new session followed the save";
    EXPECT_FALSE(w.shell.state.session.dirty);
    // Discard Changes, two steps left of Save As…, goes on without saving.
    w.shell.state.session.dirty = true;
    w.press(Key::n, ctrl);
    w.press(Key::tab, shift);
    w.press(Key::tab, shift);
    ASSERT_EQ(w.focused_label(), "Discard Changes");
    const std::size_t jobs = w.shell.jobs->size();
    w.press(Key::enter);
    EXPECT_TRUE(w.dialogs().empty());
    EXPECT_EQ(w.shell.jobs->size(), jobs) << "nothing saved";
    EXPECT_FALSE(w.shell.state.session.dirty);
}

TEST(KeyboardDialogs, TheStartupDialogOpensOnOpenAudioAndEnterOnTryGrooveLoadsTheDemo) {
    mq_shell_test::AppWindow w;
    w.shell.state.committed_ui.startup_open = 1;
    w.shell.state.submit_hook = nullptr;  // the demo loads at once
    w.settle();
    const auto focused = [&] {
        for (const auto& n : w.out.access.nodes)
            if (n.focused) return n.label.value_or("");
        return std::string("<nothing>");
    };
    EXPECT_EQ(focused(), "Open Audio");
    for (const char* next : {"Open Project", "Try Groove"}) {
        w.frame(key_press(Key::tab));
        w.settle();
        EXPECT_EQ(focused(), next);
    }
    w.frame(key_press(Key::enter));
    w.settle();
    EXPECT_FALSE(w.shell.state.session.notes.empty());
    EXPECT_EQ(w.shell.state.committed_ui.startup_open, 0);
    // The keyboard goes on from the timeline, its ring showing, and Tab from there.
    EXPECT_EQ(focused(), "Timeline");
    EXPECT_TRUE(w.ctx().focus_visible(w.ctx().focused()));
    w.frame(key_press(Key::tab));
    w.settle();
    EXPECT_EQ(focused(), "Timeline Height") << "Tab goes on below the timeline";
}

TEST(KeyboardDialogs, TheFocusedPianoRollSaysWhichNoteTheKeysPicked) {
    Window w;
    w.focus("Piano roll", AccessKind::group);
    ASSERT_FALSE(w.ctx().focused().is_null());
    const auto canvas = [&] {
        for (const auto& n : w.out.access.nodes)
            if (n.label == "Piano roll") return n;
        return AccessNode{};
    };
    ASSERT_TRUE(canvas().description) << "the canvas tells where the playhead stands";
    EXPECT_TRUE(canvas().description->starts_with("Playhead ")) << *canvas().description;
    w.press(Key::right, ctrl);
    ASSERT_EQ(w.shell.state.selection.size(), 1u);
    const std::string first = *w.shell.state.selection.begin();
    ASSERT_TRUE(canvas().description);
    const std::string said = *canvas().description;
    EXPECT_TRUE(said.starts_with("NOTE INSPECTOR: ")) << said;
    EXPECT_TRUE(canvas().focused) << "the focus stays on the canvas";
    w.press(Key::right, ctrl);
    ASSERT_NE(*w.shell.state.selection.begin(), first);
    EXPECT_NE(*canvas().description, said) << "each step is heard";
    // The picked note is edited by the keys of the workbench: the fret digits.
    const std::string id = *w.shell.state.selection.begin();
    w.press(Key::num5);
    for (const auto& n : w.shell.state.session.notes)
        if (n.id == id) {
            EXPECT_EQ(n.fret, 5);
        }
    EXPECT_NE(canvas().description->find("5"), std::string::npos) << *canvas().description;
}

// With no note picked a focused canvas tells where the still playhead stands, as the keys move
// it (End, Home) and once a picked note is let go; not while it plays, when it would be read out
// every frame. A loop that is on is told after the playhead or the note.
TEST(KeyboardDialogs, AFocusedCanvasTellsWhereTheStillPlayheadStands) {
    ::setenv("MURREL_QUINDLE_AUDIO_OUTPUT", "null", 0);
    for (const char* name : {"Timeline", "Piano roll"}) {
        SCOPED_TRACE(name);
        Window w;
        w.focus(name, AccessKind::group);
        const auto said = [&]() -> std::string {
            const AccessNode* n = w.control(name, AccessKind::group);
            return n && n->description ? *n->description : "<nothing>";
        };
        ASSERT_TRUE(w.shell.state.selection.empty());
        EXPECT_EQ(said(), "Playhead 00:00.0 \u00b7 Bar 1 \u00b7 Beat 1");
        w.press(Key::end);
        ASSERT_GT(w.shell.state.session.playback.position_ms, 0u);
        EXPECT_TRUE(said().starts_with("Playhead ") && said() != "Playhead 00:00.0 \u00b7 Bar 1 \u00b7 Beat 1") << said();
        w.press(Key::home);
        EXPECT_EQ(said().find("A/B Loop"), std::string::npos) << said();
        // The loop keys are heard where they are pressed: [ sets A at the playhead and turns
        // the loop on, L turns it off.
        w.press(Key::open_bracket);
        ASSERT_TRUE(w.shell.state.session.loop_region && w.shell.state.session.loop_region->enabled);
        EXPECT_TRUE(said().starts_with("Playhead 00:00.0 \u00b7 Bar 1 \u00b7 Beat 1 \u00b7 A/B Loop 00:00.0 \u2192 ")) << said();
        w.press(Key::right, ctrl);
        ASSERT_EQ(w.shell.state.selection.size(), 1u);
        EXPECT_TRUE(said().starts_with("NOTE INSPECTOR: ")) << said();
        EXPECT_NE(said().find(" \u00b7 A/B Loop 00:00.0 \u2192 "), std::string::npos) << said();
        w.press(Key::l);
        ASSERT_FALSE(w.shell.state.session.loop_region && w.shell.state.session.loop_region->enabled);
        EXPECT_EQ(said().find("A/B Loop"), std::string::npos) << said();
        w.press(Key::escape);
        ASSERT_TRUE(w.shell.state.selection.empty());
        EXPECT_TRUE(said().starts_with("Playhead ")) << said();
        EXPECT_TRUE(w.control(name, AccessKind::group)->focused) << "Escape let go of the note, not of the canvas";
        w.press(Key::space);
        ASSERT_EQ(w.shell.state.session.playback.status, 1);
        EXPECT_EQ(said(), "<nothing>") << "playing: no position that changes every frame";
        w.press(Key::space);
    }
}

// A window opened on a song (no startup dialog) starts with the focus on the timeline, which a
// screen reader then announces; its playhead reads the same before the song has loaded as
// after, so a reader that takes the focus late does not hear the load as a second playhead.
TEST(KeyboardDialogs, AWindowWithoutTheStartupDialogStartsOnTheTimelineAndItsPlayheadHoldsThroughTheLoad) {
    mq_shell_test::AppWindow w;
    w.settle();
    const auto timeline = [&]() -> const AccessNode* {
        for (const auto& n : w.out.access.nodes)
            if (n.kind == AccessKind::group && n.label == "Timeline") return &n;
        return nullptr;
    };
    ASSERT_NE(timeline(), nullptr);
    EXPECT_TRUE(timeline()->focused) << "nothing held the focus at start";
    EXPECT_EQ(timeline()->description, std::optional<std::string>("Playhead 00:00.0 \u00b7 Bar 1 \u00b7 Beat 1"));
    w.load_demo();
    ASSERT_FALSE(w.shell.state.session.notes.empty());
    EXPECT_TRUE(timeline()->focused);
    EXPECT_EQ(timeline()->description, std::optional<std::string>("Playhead 00:00.0 \u00b7 Bar 1 \u00b7 Beat 1"));
}

// The note menu without the mouse: on a focused timeline or piano roll the Menu key or
// Shift+F10 opens it on the selected note with the focus on its first row; the arrows walk its
// rows (the note stays where it is), wrapping round; Escape shuts it and the focus is back on
// the canvas with the note still selected; a row chosen with Enter does its work and gives the
// focus back too. A screen reader hears a menu of rows, the note's technique checked.
TEST(KeyboardDialogs, TheMenuKeyOpensTheNoteMenuOnTheSelectedNoteAndEscapeComesBack) {
    ::setenv("MURREL_QUINDLE_AUDIO_OUTPUT", "null", 0);
    struct Opener {
        Key key;
        Modifiers mods;
    };
    for (const char* canvas : {"Timeline", "Piano roll"})
        for (const Opener& open : {Opener{Key::context_menu, {}}, Opener{Key::f10, shift}}) {
            SCOPED_TRACE(std::string(canvas) + (open.key == Key::f10 ? " Shift+F10" : " Menu"));
            Window w;
            w.focus(canvas, AccessKind::group);
            w.press(Key::right, ctrl);
            ASSERT_EQ(w.shell.state.selection.size(), 1u);
            const std::string picked = *w.shell.state.selection.begin();
            const auto notes_before = w.shell.state.session.notes;
            const auto menu = [&]() -> const AccessNode* {
                for (const auto& n : w.out.access.nodes)
                    if (n.kind == AccessKind::menu && n.label && n.label->starts_with("Note Menu")) return &n;
                return nullptr;
            };
            w.press(open.key, open.mods);
            ASSERT_NE(menu(), nullptr) << "the menu did not open";
            const AccessNode* first = w.focused_node();
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->kind, AccessKind::menu_item);
            EXPECT_EQ(first->label, std::optional<std::string>("Audition Note"));
            EXPECT_EQ(first->parent, menu()->id) << "the focused row hangs in the menu";
            bool checked_technique = false;
            for (const auto& n : w.out.access.nodes)
                if (n.kind == AccessKind::menu_item && n.label && n.label->starts_with("Technique "))
                    checked_technique = checked_technique || (n.selected.value_or(false) && *n.label == "Technique Norm");
            EXPECT_TRUE(checked_technique) << "the note's technique is the checked row";

            w.press(Key::down);
            EXPECT_EQ(w.focused_label(), "Switch Same-Pitch String");
            w.press(Key::up);
            w.press(Key::up);
            EXPECT_EQ(w.focused_label(), "Delete") << "Up from the first row wraps to the last";
            EXPECT_EQ(w.shell.state.session.notes.size(), notes_before.size());
            for (std::size_t i = 0; i < notes_before.size(); ++i) {
                EXPECT_EQ(w.shell.state.session.notes[i].start_ms, notes_before[i].start_ms);
                EXPECT_EQ(w.shell.state.session.notes[i].string, notes_before[i].string);
            }

            w.press(Key::escape);
            EXPECT_EQ(menu(), nullptr) << "Escape shut the menu";
            EXPECT_EQ(w.focused_label(), canvas) << "the focus is back on the canvas";
            EXPECT_TRUE(w.shell.state.selection.contains(picked)) << "and the note is still selected";

            // From any row (a technique one too) the focus is on the canvas in the frame after
            // Escape, with no frame between that has none and draws no focus ring.
            w.press(open.key, open.mods);
            ASSERT_NE(menu(), nullptr);
            w.press(Key::down);
            w.press(Key::down);
            ASSERT_EQ(w.focused_label(), "Technique Norm");
            w.frame(key_press(Key::escape));
            w.frame({});
            EXPECT_EQ(menu(), nullptr);
            EXPECT_EQ(w.focused_label(), canvas) << "the frame after Escape";
            w.settle();

            w.press(open.key, open.mods);
            ASSERT_NE(menu(), nullptr);
            w.press(Key::up);
            ASSERT_EQ(w.focused_label(), "Delete");
            w.press(Key::enter);
            EXPECT_EQ(menu(), nullptr);
            EXPECT_EQ(w.shell.state.session.notes.size(), notes_before.size() - 1) << "Delete chosen with Enter";
            EXPECT_EQ(w.focused_label(), canvas);
        }
}

// Without a selection the keys open nothing and leave the focus on the canvas.
TEST(KeyboardDialogs, TheMenuKeyWithoutASelectedNoteOpensNothing) {
    Window w;
    w.focus("Timeline", AccessKind::group);
    ASSERT_TRUE(w.shell.state.selection.empty());
    w.press(Key::context_menu);
    for (const auto& n : w.out.access.nodes)
        EXPECT_FALSE(n.kind == AccessKind::menu && n.label && n.label->starts_with("Note Menu"));
    EXPECT_EQ(w.focused_label(), "Timeline");
}

// The shortcuts are a list a screen reader reads row by row: one Tab stop, each row a list item
// in the list, Down, Up, End and Home stepping through every row of the window's table across
// its groups; Tab leaves the list and Shift+Tab comes back to the row last visited.
TEST(KeyboardDialogs, TheShortcutsAreAListTheKeyboardStepsThrough) {
    Window w;
    w.press(Key::slash, shift);
    ASSERT_EQ(w.dialogs(), std::vector<std::string>{"Keyboard Shortcuts"});
    const auto focused_kind = [&] {
        const AccessNode* n = w.focused_node();
        return n ? n->kind : AccessKind::other;
    };
    std::size_t rows = 0;
    const AccessNode* list = nullptr;
    // The dialog's list (the timeline's chord lane beneath it is one too).
    for (const auto& n : w.out.access.nodes)
        if (n.kind == AccessKind::list && !w.dialog_of(&n).empty()) list = &n;
    ASSERT_NE(list, nullptr) << "the rows are a list";
    const Id list_id = list->id;
    for (const auto& n : w.out.access.nodes)
        if (n.kind == AccessKind::list_item && !w.dialog_of(&n).empty()) {
            ++rows;
            EXPECT_EQ(n.parent, list_id) << n.label.value_or("");
        }
    ASSERT_GE(rows, 20u);
    for (int i = 0; i < 10 && focused_kind() != AccessKind::list_item; ++i) w.press(Key::tab);
    ASSERT_EQ(focused_kind(), AccessKind::list_item) << "Tab reaches the rows";
    EXPECT_EQ(w.focused_label(), "Play / Pause: Space");
    EXPECT_TRUE(w.ctx().focus_visible(w.ctx().focused()));
    std::vector<std::string> heard{w.focused_label()};
    for (int i = 0; i < 60; ++i) {
        w.press(Key::down);
        ASSERT_EQ(focused_kind(), AccessKind::list_item) << "Down stays in the list";
        if (w.focused_label() == heard.back()) break;
        heard.push_back(w.focused_label());
    }
    EXPECT_EQ(heard.size(), rows) << "Down meets every row once, to the last";
    EXPECT_EQ(heard.back(), "Quit: Ctrl+Q");
    w.press(Key::home);
    EXPECT_EQ(w.focused_label(), heard.front());
    w.press(Key::end);
    EXPECT_EQ(w.focused_label(), heard.back());
    w.press(Key::up);
    const std::string visited = w.focused_label();
    EXPECT_EQ(visited, heard[heard.size() - 2]);
    w.press(Key::tab);
    EXPECT_NE(focused_kind(), AccessKind::list_item) << "the list is one Tab stop";
    EXPECT_EQ(w.dialog_of(w.focused_node()), "Keyboard Shortcuts");
    w.press(Key::tab, shift);
    EXPECT_EQ(w.focused_label(), visited) << "back on the row last visited";
    w.press(Key::escape);
    EXPECT_TRUE(w.dialogs().empty());
}

}  // namespace
