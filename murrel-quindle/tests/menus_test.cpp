/*
 * Each test sets plain fields on a harness, runs frames of the real menu bar without a window and
 * reads the result back from the accessibility tree of the last frame. Opening a path replaces
 * whatever was open, and reading or clicking rows comes after that, because both work on what the
 * last frame showed. Choosing a row sends pointer events through the toolkit, and the bar answers
 * by appending to an action list that the harness owns. Nothing here carries out those actions, so
 * a test's state stays as the test set it. The expected rows are written as tables and compared in
 * order.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "murrel-quindle/views/shell/menus/menu_bar.hpp"
#include "ui-toolkit/area.hpp"
#include "ui-toolkit/menu_state.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/menu/behavior_state.hpp"

// The application's menus driven headless: which rows each menu shows for a state of the
// application, which are enabled and checked, and the one action a chosen row appends.
namespace {

using namespace murrel_quindle::views;
using murrel_quindle::state::Action;
using murrel_quindle::state::ActionList;
using murrel_quindle::state::ActionTag;
using namespace ui_toolkit;
using murrel_quindle_engine::domain::session::AudioMetadata;
using murrel_quindle_engine::domain::session::LoopRegion;
namespace zmenu = zelo_kit::menu;

// One key event without modifiers. Its only caller sends no second event for the release.
Event press(Key k) { return Event(std::in_place_type<KeyEvent>, k, true, false, Modifiers{}); }

// Without tables every label is its key, so the rows read as their catalogue keys.
const Catalog keys_catalog{};

// A copy of what one menu row shows, held by value because the nodes it comes from are replaced by
// the next frame.
struct Row {
    std::string label;
    bool enabled = true;
    // Taken from the node's selected value. A row that carries no such value reads as unchecked.
    bool checked = false;
    // The shortcut text, taken from the node's description, and empty when the node has none.
    std::string hint;
};

// Holds both the inputs and the outputs of the menu bar. A test may change the public fields at
// any time, and the next frame hands the new values to the bar. The bar gets pointers to several
// of these members, so frames run only while the harness lives.
class MenuHarness {
public:
    Session session;
    // A count passed straight to the bar and not derived from the session's notes, so a test that
    // wants a selection sets both.
    std::size_t selected = 0;
    std::vector<std::string> recent;
    // The expectations further down show the layout of the last two bytes: the third is the theme,
    // 1 for light and 2 for dark, and the fourth the accent, 1 for teal and 3 for graphite. The
    // start value is therefore dark with teal.
    zelo_kit::theme::AppearanceWord appearance{{1, 0, 2, 1}};
    bool can_paste = false, can_undo = false, can_redo = false, audition = true, auto_separate = true;
    std::uint8_t locale = 0;
    // The bar writes these through pointers. The harness itself never sets them back to 0, so a 1
    // stays until the test ends.
    std::uint8_t settings_open = 0, about_open = 0, export_open = 0, shortcuts_open = 0;
    // Grows across frames, since no frame empties it. A test that counts actions more than once
    // clears it in between.
    ActionList actions;

    MenuHarness() {
        ContextOptions o;
        o.load_system_fonts = false;
        ctx = std::make_unique<Context>(o);
        zelo_kit::fonts::install_fonts(*ctx);
        // Every lookup in this class reads the accessibility nodes of the frame output, so this
        // has to be on before the first frame runs.
        ctx->set_accessibility(true);
        frame({});
        frame({});
    }
    // Runs one frame with the given input and stores its output. Replacing the output invalidates
    // every node pointer taken from the frame before.
    void frame(std::vector<Event> events) {
        RawInput raw;
        // The clock moves on before it is read, so the first frame runs at 0.05 s and no two
        // frames share a time.
        raw.time = t += 0.05;
        raw.screen_rect = {{0, 0}, {1200, 900}};
        raw.events = std::move(events);
        out = ctx->run(std::move(raw), [&](Context& c) {
            show_root(c, [&](Ui& ui) {
                // Filled anew in every frame, which is why a field changed between two frames
                // shows up without any further call.
                MenuBarValues v;
                v.catalog = &keys_catalog;
                v.session = &session;
                v.selected_notes = selected;
                v.recent_files = recent;
                v.appearance = appearance;
                v.can_paste = can_paste;
                v.can_undo = can_undo;
                v.can_redo = can_redo;
                v.audition_on_edit = audition;
                v.auto_separate = auto_separate;
                v.locale = locale;
                v.settings_open = &settings_open;
                v.about_open = &about_open;
                v.export_open = &export_open;
                v.shortcuts_open = &shortcuts_open;
                v.actions = &actions;
                run_app_menu_bar(ui, v);
            });
        });
    }
    // Three frames without input move the clock by 0.15 s and let a change made between frames
    // reach the output.
    void settle() {
        for (int i = 0; i < 3; ++i) frame({});
    }
    // Returns the first node of that kind with that label, at any depth, or null. With the same
    // label in two open menus the earlier node wins. The pointer refers to the stored output and
    // is good only until the next frame.
    const AccessNode* node_labelled(const std::string& label, AccessKind kind = AccessKind::menu_item) const {
        for (const auto& n : out.access.nodes)
            if (n.kind == kind && n.label == label) return &n;
        return nullptr;
    }
    // Opens the top-level menu and then each submenu along the path.
    void open(const std::vector<std::string>& path) {
        // A menu may still be open from an earlier step, for instance after a click on a disabled
        // row, so each path starts from a closed bar.
        zmenu::close_all_popups(*ctx);
        settle();
        // A null id marks that no menu of the path is open yet, which tells the top-level title
        // apart from the submenu rows after it.
        Id parent{};
        for (const std::string& name : path) {
            const AccessNode* n = node_labelled(name);
            // A failed assertion leaves this function only. The calling test goes on, with the
            // innermost menu still set to the one opened before.
            ASSERT_TRUE(n) << name;
            // For a path such as menu.playback, menu.loop_sub the first name is a title in the bar
            // and opens a popup of its own. The second is a row inside that popup, and its submenu
            // opens by being recorded as the open item of the parent.
            if (parent.is_null()) {
                parent = zmenu::top_level_popup_id(n->id);
                zmenu::open_popup_now(*ctx, parent);
            } else {
                const Id sub = zmenu::submenu_popup_id(n->id);
                // Needs the id of the enclosing menu from the previous round, so the path has to
                // be given from the outside inwards.
                set_menu_open_item(*ctx, parent, sub);
                parent = sub;
            }
            // The next name of the path has a node only after its menu has been shown. The node
            // pointer of this round is stale from here on, which is why the ids were computed
            // first.
            settle();
        }
        // Set only once the whole path is open, so the rows read later belong to the last menu and
        // not to its parents.
        innermost = parent;
    }
    // Keeps the nodes whose direct parent is the innermost menu, so the bar's titles and the rows
    // of enclosing menus stay out. The order is that of the accessibility nodes, and the tests
    // rely on it by comparing index by index. A missing label reads as an empty string.
    std::vector<Row> rows() const {
        std::vector<Row> list;
        for (const auto& n : out.access.nodes)
            if (n.parent == innermost && n.kind == AccessKind::menu_item)
                list.push_back({n.label.value_or(""), n.enabled, n.selected.value_or(false), n.description.value_or("")});
        return list;
    }
    // Clicks the row with real pointer events, so the row's menu must be open already. A disabled
    // row can be given too, since it still has a node with a rectangle.
    void choose(const std::string& label) {
        const AccessNode* n = node_labelled(label);
        ASSERT_TRUE(n) << label;
        // Copied out before the frame below replaces the node it comes from.
        const Vec2 p = n->rect.center();
        // Move, press and release go to the same point within one frame, so the pointer is over
        // the row when the button goes down and is still there when it comes up.
        frame({PointerMovedEvent{p}, PointerButtonEvent{p, PointerButton::primary, true, {}},
               PointerButtonEvent{p, PointerButton::primary, false, {}}});
        settle();
    }
    bool any_menu_open() const { return zmenu::open_popup(*ctx).has_value(); }

    std::unique_ptr<Context> ctx;
    FrameOutput out;
    // The menu whose rows are read: the last one on the most recent path that opened completely.
    Id innermost{};
    double t = 0;
};

// Writes the rows as one string such as "+menu.undo -menu.redo ", so a single comparison covers
// their number, order and enabled state. Each row ends in a space, so the expected strings do as
// well.
std::string enabled_rows(const std::vector<Row>& rows) {
    std::string s;
    for (const Row& r : rows) s += (r.enabled ? "+" : "-") + r.label + " ";
    return s;
}

// Checks labels and hints only. Whether the rows are enabled plays no part, so one state of the
// session serves all cases.
TEST(AppMenus, RowsAndHintsOfEveryMenu) {
    MenuHarness h;
    h.session.notes.resize(1);
    h.selected = 1;
    struct Case {
        std::vector<std::string> path;
        std::vector<std::pair<std::string, std::string>> rows;  // label, hint
    };
    // The path of each case runs from the bar inwards. The last case leaves the harness's recent
    // list empty, and the submenu then shows a single placeholder row instead of none.
    const std::vector<Case> cases = {
        {{"menu.file"},
         {{"menu.open_audio", "Ctrl+O"}, {"menu.open_project", "Ctrl+Shift+O"}, {"menu.new_blank", "Ctrl+N"},
          {"menu.demo_groove", ""}, {"menu.recent", ""}, {"menu.save_project", "Ctrl+S"},
          {"menu.save_project_as", "Ctrl+Shift+S"}, {"menu.export", "Ctrl+E"}, {"menu.quit", "Ctrl+Q"}}},
        {{"menu.edit"},
         {{"menu.undo", "Ctrl+Z"}, {"menu.redo", "Ctrl+Shift+Z"}, {"menu.cut", "Ctrl+X"}, {"menu.copy", "Ctrl+C"},
          {"menu.paste", "Ctrl+V"}, {"menu.duplicate", "Ctrl+D"}, {"menu.delete", "Delete"}, {"menu.select_all", "Ctrl+A"},
          {"menu.same_pitch", ""}, {"menu.quantize", "Q"}, {"menu.optimize_fingering", ""}}},
        {{"menu.playback"},
         {{"menu.play_pause", "Space"}, {"menu.stop", ""}, {"menu.jump_start", "Home"}, {"menu.loop_sub", ""},
          {"menu.speed_sub", ""}, {"menu.pitch_sub", ""}, {"menu.audition_toggle", ""}}},
        {{"menu.playback", "menu.loop_sub"},
         {{"menu.loop_toggle", "L"}, {"menu.loop_set_a", "["}, {"menu.loop_set_b", "]"}, {"menu.loop_clear", ""}}},
        {{"menu.playback", "menu.speed_sub"},
         {{"0.50×", ""}, {"0.75×", ""}, {"0.85×", ""}, {"1.00×", ""}, {"1.15×", ""}, {"1.25×", ""}, {"1.50×", ""}}},
        {{"menu.playback", "menu.pitch_sub"},
         {{"-6 st", ""}, {"-4 st", ""}, {"-2 st", ""}, {"-1 st", ""}, {"0 st", ""}, {"+1 st", ""}, {"+2 st", ""},
          {"+4 st", ""}, {"+6 st", ""}}},
        {{"menu.analysis"}, {{"menu.transcribe", ""}, {"menu.tuning_sub", ""}, {"menu.auto_separate", ""}}},
        {{"menu.analysis", "menu.tuning_sub"}, {{"E A D G", ""}, {"D A D G", ""}, {"B E A D G", ""}}},
        {{"menu.view"},
         {{"menu.theme_sub", ""}, {"menu.accent_sub", ""}, {"menu.chord_sub", ""}, {"menu.language_sub", ""},
          {"menu.follow_playhead", ""}, {"menu.fit_timeline", "F"}}},
        {{"menu.view", "menu.theme_sub"}, {{"theme.system", ""}, {"theme.dark", ""}, {"theme.light", ""}}},
        {{"menu.view", "menu.accent_sub"}, {{"accent.teal", ""}, {"accent.blue", ""}, {"accent.amber", ""}, {"accent.graphite", ""}}},
        {{"menu.view", "menu.chord_sub"}, {{"chord.symbols", ""}, {"chord.degrees", ""}}},
        {{"menu.view", "menu.language_sub"},
         {{"English", ""}, {"简体中文", ""}, {"繁體中文", ""}, {"日本語", ""}, {"한국어", ""}, {"Deutsch", ""}, {"Español", ""},
          {"Français", ""}, {"Português", ""}, {"Русский", ""}}},
        {{"menu.help"}, {{"menu.settings", "Ctrl+,"}, {"menu.shortcuts", "?"}, {"menu.about", ""}}},
        {{"menu.file", "menu.recent"}, {{"menu.recent_empty", ""}}},
    };
    for (const Case& c : cases) {
        std::string where;
        // Names the path in failure messages, because all cases share the same expectations below.
        for (const auto& p : c.path) where += p + " ";
        h.open(c.path);
        const auto rows = h.rows();
        // Has to end the test on a mismatch, because the loop below uses the number of shown rows
        // to index the expected ones.
        ASSERT_EQ(rows.size(), c.rows.size()) << where;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].label, c.rows[i].first) << where;
            EXPECT_EQ(rows[i].hint, c.rows[i].second) << where << rows[i].label;
        }
    }
}

// Pairs each state with the rows it should enable, in five menus. Notes alone are enough for
// playback and saving, while transcribing needs audio. Select all, Quantize and Optimize fingering
// need notes but no selection, and paste follows its own flag even in an empty session.
TEST(AppMenus, EnabledRowsFollowTheApplicationState) {
    struct State {
        const char* what;
        bool audio, notes, selection, paste, undo, redo;
        std::optional<bool> loop;  // none: no loop region; else switched on or off
        // From here on the expected strings use the format of enabled_rows, down to the trailing
        // space.
        const char* file;
        const char* edit;
        const char* playback;
        const char* loop_rows;
        const char* analysis;
    };
    // The loop submenu's own row stays enabled in every state, even when all four rows inside it
    // are disabled. Clearing the loop depends on a region being there and not on it being switched
    // on: the last state has one that is off, and its clear row is enabled.
    const std::vector<State> states = {
        {"empty session", false, false, false, false, false, false, std::nullopt,
         "+menu.open_audio +menu.open_project +menu.new_blank +menu.demo_groove +menu.recent -menu.save_project "
         "-menu.save_project_as -menu.export +menu.quit ",
         "-menu.undo -menu.redo -menu.cut -menu.copy -menu.paste -menu.duplicate -menu.delete -menu.select_all "
         "-menu.same_pitch -menu.quantize -menu.optimize_fingering ",
         "-menu.play_pause -menu.stop -menu.jump_start +menu.loop_sub +menu.speed_sub +menu.pitch_sub +menu.audition_toggle ",
         "-menu.loop_toggle -menu.loop_set_a -menu.loop_set_b -menu.loop_clear ",
         "-menu.transcribe +menu.tuning_sub +menu.auto_separate "},
        {"notes, no selection, no audio", false, true, false, false, true, false, std::nullopt,
         "+menu.open_audio +menu.open_project +menu.new_blank +menu.demo_groove +menu.recent +menu.save_project "
         "+menu.save_project_as +menu.export +menu.quit ",
         "+menu.undo -menu.redo -menu.cut -menu.copy -menu.paste -menu.duplicate -menu.delete +menu.select_all "
         "-menu.same_pitch +menu.quantize +menu.optimize_fingering ",
         "+menu.play_pause +menu.stop +menu.jump_start +menu.loop_sub +menu.speed_sub +menu.pitch_sub +menu.audition_toggle ",
         "+menu.loop_toggle +menu.loop_set_a +menu.loop_set_b -menu.loop_clear ",
         "-menu.transcribe +menu.tuning_sub +menu.auto_separate "},
        {"only a clipboard", false, false, false, true, false, true, std::nullopt,
         "+menu.open_audio +menu.open_project +menu.new_blank +menu.demo_groove +menu.recent -menu.save_project "
         "-menu.save_project_as -menu.export +menu.quit ",
         "-menu.undo +menu.redo -menu.cut -menu.copy +menu.paste -menu.duplicate -menu.delete -menu.select_all "
         "-menu.same_pitch -menu.quantize -menu.optimize_fingering ",
         "-menu.play_pause -menu.stop -menu.jump_start +menu.loop_sub +menu.speed_sub +menu.pitch_sub +menu.audition_toggle ",
         "-menu.loop_toggle -menu.loop_set_a -menu.loop_set_b -menu.loop_clear ",
         "-menu.transcribe +menu.tuning_sub +menu.auto_separate "},
        {"audio, selected notes, loop switched off", true, true, true, false, false, false, false,
         "+menu.open_audio +menu.open_project +menu.new_blank +menu.demo_groove +menu.recent +menu.save_project "
         "+menu.save_project_as +menu.export +menu.quit ",
         "-menu.undo -menu.redo +menu.cut +menu.copy -menu.paste +menu.duplicate +menu.delete +menu.select_all "
         "+menu.same_pitch +menu.quantize +menu.optimize_fingering ",
         "+menu.play_pause +menu.stop +menu.jump_start +menu.loop_sub +menu.speed_sub +menu.pitch_sub +menu.audition_toggle ",
         "+menu.loop_toggle +menu.loop_set_a +menu.loop_set_b +menu.loop_clear ",
         "+menu.transcribe +menu.tuning_sub +menu.auto_separate "},
    };
    for (const State& s : states) {
        // A fresh harness per state, so that nothing set for one state leaks into the next.
        MenuHarness h;
        // A default value will do, as the case needs audio to be present and not any particular
        // song.
        if (s.audio) h.session.audio_metadata = AudioMetadata{};
        if (s.notes) h.session.notes.resize(2);
        h.selected = s.selection ? 1 : 0;
        h.can_paste = s.paste;
        h.can_undo = s.undo;
        h.can_redo = s.redo;
        // The condition asks whether the optional holds a value, not what the value is. With false
        // in it, as in the last state, a region is still created, only switched off.
        if (s.loop) h.session.loop_region = LoopRegion{0, 1000, *s.loop};
        h.open({"menu.file"});
        EXPECT_EQ(enabled_rows(h.rows()), s.file) << s.what;
        h.open({"menu.edit"});
        EXPECT_EQ(enabled_rows(h.rows()), s.edit) << s.what;
        h.open({"menu.playback"});
        EXPECT_EQ(enabled_rows(h.rows()), s.playback) << s.what;
        h.open({"menu.playback", "menu.loop_sub"});
        EXPECT_EQ(enabled_rows(h.rows()), s.loop_rows) << s.what;
        h.open({"menu.analysis"});
        EXPECT_EQ(enabled_rows(h.rows()), s.analysis) << s.what;
    }
}

// Lists just the labels of the checked rows, so a menu with nothing checked gives an empty string
// and two checked rows would both show.
std::string checked_rows(const std::vector<Row>& rows) {
    std::string s;
    for (const Row& r : rows)
        if (r.checked) s += r.label + " ";
    return s;
}

// Each comparison covers the whole menu, so it proves that the expected row is checked and that no
// other row is.
TEST(AppMenus, CheckedRowsMarkTheCurrentChoices) {
    MenuHarness h;  // dark theme, teal accent, English
    h.session.speed = 1.0;
    h.session.pitch_shift = 0;
    h.open({"menu.view", "menu.theme_sub"});
    EXPECT_EQ(checked_rows(h.rows()), "theme.dark ");
    h.open({"menu.view", "menu.accent_sub"});
    EXPECT_EQ(checked_rows(h.rows()), "accent.teal ");
    h.open({"menu.view", "menu.language_sub"});
    EXPECT_EQ(checked_rows(h.rows()), "English ");
    h.open({"menu.view", "menu.chord_sub"});
    EXPECT_EQ(checked_rows(h.rows()), "chord.symbols ");
    h.open({"menu.playback", "menu.speed_sub"});
    EXPECT_EQ(checked_rows(h.rows()), "1.00× ");
    // 0.8 lies between the presets 0.75 and 0.85. The menu is opened again afterwards so that new
    // frames pick up the value.
    h.session.speed = 0.8;
    h.open({"menu.playback", "menu.speed_sub"});
    EXPECT_EQ(checked_rows(h.rows()), "") << "between presets nothing is checked";
    h.open({"menu.playback", "menu.pitch_sub"});
    EXPECT_EQ(checked_rows(h.rows()), "0 st ");
    h.open({"menu.analysis", "menu.tuning_sub"});
    EXPECT_EQ(checked_rows(h.rows()), "E A D G ");
    h.open({"menu.playback"});
    // Reads the top level of the menu only, so the checks inside its speed and pitch submenus do
    // not count here.
    EXPECT_EQ(checked_rows(h.rows()), "menu.audition_toggle ");
}

TEST(AppMenus, RecentFilesShowTheirFileNamesAndOpenByKind) {
    MenuHarness h;
    // Four shapes of path: backslashes, slashes, a trailing slash that leaves an empty name, and
    // no separator at all.
    h.recent = {"C:\\Songs\\Groove.MURQ", "/home/me/take/bass.wav", "dir/", "plain"};
    // Makes eleven entries in total. The first eight are the four above and song0 to song3, so the
    // last row shown is song3.
    for (int i = 0; i < 7; ++i) h.recent.push_back("/more/song" + std::to_string(i) + ".flac");
    h.open({"menu.file", "menu.recent"});
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 8u) << "only the first eight are shown";
    EXPECT_EQ(rows[0].label, "Groove.MURQ");
    EXPECT_EQ(rows[1].label, "bass.wav");
    EXPECT_EQ(rows[2].label, "");
    EXPECT_EQ(rows[3].label, "plain");
    EXPECT_EQ(rows[7].label, "song3.flac");
    h.choose("Groove.MURQ");
    ASSERT_EQ(h.actions.size(), 1u);
    EXPECT_EQ(h.actions[0].tag, ActionTag::OpenProjectPath);
    // The row shows only the file name, but the action carries the full path as it stands in the
    // list. The extension in capitals still counts as a project.
    EXPECT_EQ(h.actions[0].text, "C:\\Songs\\Groove.MURQ");
    EXPECT_FALSE(h.any_menu_open());
    h.actions.clear();
    // The click closed the menu, so the path has to be opened again for the second file.
    h.open({"menu.file", "menu.recent"});
    h.choose("bass.wav");
    ASSERT_EQ(h.actions.size(), 1u);
    EXPECT_EQ(h.actions[0].tag, ActionTag::OpenAudioPath);
}

// Drives one row after another and checks the tag, and the payload where there is one.
TEST(AppMenus, EachChosenRowAppendsExactlyItsAction) {
    struct Case {
        std::vector<std::string> path;
        std::string row;
        ActionTag tag;
        // Looks at the payload, which sits in a different field or view of the action depending on
        // the tag.
        std::function<void(const Action&)> check;
    };
    const auto none = [](const Action&) {};
    // Choices out of a list travel as a zero-based index: the third tuning gives 2, the second
    // language and the second chord display give 1. Speed and pitch travel as the value itself, so
    // 0.85× arrives as 0.85 and -6 st as -6.
    const std::vector<Case> cases = {
        {{"menu.file"}, "menu.open_audio", ActionTag::OpenAudioDialog, none},
        {{"menu.file"}, "menu.open_project", ActionTag::OpenProjectDialog, none},
        {{"menu.file"}, "menu.new_blank", ActionTag::NewBlank, none},
        {{"menu.file"}, "menu.demo_groove", ActionTag::LoadDemo, none},
        {{"menu.file"}, "menu.save_project", ActionTag::Save, none},
        {{"menu.file"}, "menu.save_project_as", ActionTag::SaveAs, none},
        {{"menu.file"}, "menu.export", ActionTag::ShowExport, [](const Action& a) { EXPECT_EQ(a.a, 1); }},
        {{"menu.file"}, "menu.quit", ActionTag::Quit, none},
        {{"menu.edit"}, "menu.undo", ActionTag::Undo, none},
        {{"menu.edit"}, "menu.redo", ActionTag::Redo, none},
        {{"menu.edit"}, "menu.cut", ActionTag::CutNotes, none},
        {{"menu.edit"}, "menu.copy", ActionTag::CopyNotes, none},
        {{"menu.edit"}, "menu.paste", ActionTag::PasteNotes, none},
        {{"menu.edit"}, "menu.duplicate", ActionTag::DuplicateNotes, none},
        {{"menu.edit"}, "menu.delete", ActionTag::DeleteNotes, none},
        {{"menu.edit"}, "menu.select_all", ActionTag::SelectAll, none},
        {{"menu.edit"}, "menu.same_pitch", ActionTag::SwitchStringSamePitch, [](const Action& a) { EXPECT_EQ(a.word_i32(), 0); }},
        {{"menu.edit"}, "menu.quantize", ActionTag::Quantize, none},
        {{"menu.edit"}, "menu.optimize_fingering", ActionTag::OptimizeFingering, none},
        {{"menu.playback"}, "menu.play_pause", ActionTag::PlayPause, none},
        {{"menu.playback"}, "menu.stop", ActionTag::Stop, none},
        {{"menu.playback"}, "menu.jump_start", ActionTag::Seek, [](const Action& a) { EXPECT_EQ(a.v1, 0u); }},
        {{"menu.playback"}, "menu.audition_toggle", ActionTag::ToggleAuditionOnEdit, none},
        {{"menu.playback", "menu.loop_sub"}, "menu.loop_toggle", ActionTag::LoopToggle, none},
        {{"menu.playback", "menu.loop_sub"}, "menu.loop_set_a", ActionTag::LoopSetA, none},
        {{"menu.playback", "menu.loop_sub"}, "menu.loop_set_b", ActionTag::LoopSetB, none},
        {{"menu.playback", "menu.loop_sub"}, "menu.loop_clear", ActionTag::LoopClear, none},
        {{"menu.playback", "menu.speed_sub"}, "0.85×", ActionTag::SetSpeed, [](const Action& a) { EXPECT_EQ(a.v1_f64(), 0.85); }},
        {{"menu.playback", "menu.pitch_sub"}, "+4 st", ActionTag::SetPitch, [](const Action& a) { EXPECT_EQ(a.word_f32(), 4.0f); }},
        {{"menu.playback", "menu.pitch_sub"}, "-6 st", ActionTag::SetPitch, [](const Action& a) { EXPECT_EQ(a.word_f32(), -6.0f); }},
        {{"menu.analysis"}, "menu.transcribe", ActionTag::StartAnalysis, none},
        {{"menu.analysis"}, "menu.auto_separate", ActionTag::ToggleAutoSeparate, none},
        {{"menu.analysis", "menu.tuning_sub"}, "B E A D G", ActionTag::ChangeTuning, [](const Action& a) { EXPECT_EQ(a.a, 2); }},
        {{"menu.view"}, "menu.follow_playhead", ActionTag::ToggleFollow, none},
        {{"menu.view"}, "menu.fit_timeline", ActionTag::FitTimeline, none},
        {{"menu.view", "menu.theme_sub"}, "theme.light", ActionTag::SetAppearance,
         [](const Action& a) {
             // The start word is 1, 0, 2, 1. Only the theme byte may change, here from 2 to 1, and
             // the other three must come through as they were.
             const auto w = a.appearance_word();
             EXPECT_EQ(w.bytes[0], 1);
             EXPECT_EQ(w.bytes[1], 0);
             EXPECT_EQ(w.bytes[2], 1);
             EXPECT_EQ(w.bytes[3], 1) << "keeps the teal accent";
         }},
        {{"menu.view", "menu.theme_sub"}, "theme.dark", ActionTag::SetAppearance,
         [](const Action& a) { EXPECT_EQ(a.appearance_word().bytes[2], 2) << "the checked row still appends"; }},
        {{"menu.view", "menu.accent_sub"}, "accent.graphite", ActionTag::SetAppearance,
         [](const Action& a) {
             // The reverse of the theme case: the theme stays dark while the accent byte goes from
             // 1 to 3.
             EXPECT_EQ(a.appearance_word().bytes[2], 2);
             EXPECT_EQ(a.appearance_word().bytes[3], 3);
         }},
        {{"menu.view", "menu.chord_sub"}, "chord.degrees", ActionTag::SetChordDisplay, [](const Action& a) { EXPECT_EQ(a.a, 1); }},
        {{"menu.view", "menu.language_sub"}, "简体中文", ActionTag::SetLocale, [](const Action& a) { EXPECT_EQ(a.a, 1); }},
        {{"menu.help"}, "menu.settings", ActionTag::ShowSettings, [](const Action& a) { EXPECT_EQ(a.a, 1); }},
        {{"menu.help"}, "menu.shortcuts", ActionTag::ShowShortcuts, [](const Action& a) { EXPECT_EQ(a.a, 1); }},
        {{"menu.help"}, "menu.about", ActionTag::ShowAbout, [](const Action& a) { EXPECT_EQ(a.a, 1); }},
    };
    // One harness serves all cases, set up so that every row in the table is enabled. This holds
    // to the end because the actions are only collected: Delete leaves the notes in place, and
    // Undo leaves can_undo set.
    MenuHarness h;
    h.session.audio_metadata = AudioMetadata{};
    h.session.notes.resize(2);
    h.session.loop_region = LoopRegion{0, 100, true};
    h.selected = 1;
    h.can_paste = h.can_undo = h.can_redo = true;
    for (const Case& c : cases) {
        // Without this the previous row's action would still be in the list and the count below
        // would be 2.
        h.actions.clear();
        h.open(c.path);
        h.choose(c.row);
        // Ends the test when the list is empty, because the next lines read its first element.
        ASSERT_EQ(h.actions.size(), 1u) << c.row;
        EXPECT_EQ(h.actions[0].tag, c.tag) << c.row;
        c.check(h.actions[0]);
        EXPECT_FALSE(h.any_menu_open()) << c.row << " closes its menu";
    }
    // These rows do two things: they append an action and set the flag behind its pointer. The
    // flags began at 0 and are checked after the loop, since nothing in it resets them.
    EXPECT_EQ(h.export_open, 1);
    EXPECT_EQ(h.settings_open, 1);
    EXPECT_EQ(h.shortcuts_open, 1);
    EXPECT_EQ(h.about_open, 1);
}

TEST(AppMenus, DisabledRowsAppendNothing) {
    MenuHarness h;  // an empty session: Save is disabled
    h.open({"menu.file"});
    // The click lands on the row itself, as a disabled row is still listed and has a place on
    // screen.
    h.choose("menu.save_project");
    EXPECT_TRUE(h.actions.empty());
    EXPECT_TRUE(h.any_menu_open()) << "a disabled row keeps its menu open";
    h.open({"menu.edit"});
    // Down would move to a row and Enter would choose it. They go in separate frames with settling
    // in between, so Enter acts on the result of Down.
    h.frame({press(Key::down)});
    h.settle();
    h.frame({press(Key::enter)});
    h.settle();
    EXPECT_TRUE(h.actions.empty()) << "every Edit row is disabled, so the keyboard reaches none";
}

}  // namespace
