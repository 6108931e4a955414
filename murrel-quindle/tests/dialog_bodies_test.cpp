/*
 * Renders the bodies of the startup, export and settings dialogs headless and works their controls
 * with pointer events. A test gives its body to BodyDriver, runs frames, finds a control by label
 * in the accessibility tree and clicks its centre; the body answers by pushing actions and setting
 * flags. The driver clears its actions and flag before every frame, so a test reads the result of
 * the last frame alone. Nodes belong to the frame output and go with it when the next frame runs.
 * Helpers that need no drawing are checked directly against tables of cases.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/views/shell/dialog_bodies.hpp"
#include "ui-toolkit/area.hpp"
#include "ui-toolkit/context.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace ui_toolkit;
using murrel_quindle::state::Action;
using murrel_quindle::state::ActionList;
using murrel_quindle::state::ActionTag;
namespace views = murrel_quindle::views;

Event move_to(Vec2 p) { return Event(std::in_place_type<PointerMovedEvent>, p); }
// Carries one half of a click: a press and a release are two events, sent in separate frames.
Event press(Vec2 p, bool down) { return Event(std::in_place_type<PointerButtonEvent>, p, PointerButton::primary, down, Modifiers{}); }

// Leaves out the system fonts, so that measured widths come from the fonts the driver installs and
// not from the machine.
ContextOptions bare() {
    ContextOptions o;
    o.load_system_fonts = false;
    return o;
}

// Runs one body in a root region and clicks its buttons by their accessible label.
struct BodyDriver {
    Context ctx{bare()};
    double t = 0;
    FrameOutput out;
    ActionList actions;
    std::uint8_t flag = 0;
    // Must be set before the first frame, as calling an empty std::function throws. It usually
    // captures test variables by reference, so changing one of them takes effect in the next
    // frame.
    std::function<void(Ui&, ActionList&, std::uint8_t&)> body;

    BodyDriver() {
        zelo_kit::fonts::install_fonts(ctx);
        zelo_kit::theme::install_theme(zelo_kit::theme::default_light_palette(), ctx);
        // Without this the tests would have no tree to search: every control is found through
        // out.access.
        ctx.set_accessibility(true);
    }
    void frame(std::vector<Event> events = {}) {
        t += 1.0 / 60;
        // Cleared before the run rather than after it, so the results stay readable until the next
        // frame. A body that pushed its action on the press would therefore leave nothing to see
        // after click.
        actions.clear();
        flag = 0;
        RawInput raw;
        raw.time = t;
        // The width of 560 is the limit that the startup test later holds its buttons to.
        raw.screen_rect = Rect{{0, 0}, {560, 900}};
        raw.events = std::move(events);
        out = ctx.run(std::move(raw), [&](Context& c) { show_root(c, [&](Ui& ui) { body(ui, actions, flag); }); });
    }
    // The pointers lead into out and are valid only until the next frame. They keep the order of
    // the tree, which the startup test compares with the expected list.
    std::vector<const AccessNode*> buttons() const {
        std::vector<const AccessNode*> found;
        for (const AccessNode& n : out.access.nodes)
            if (n.kind == AccessKind::button) found.push_back(&n);
        return found;
    }
    // Returns the first match, or null when no button has that label. A label is optional and is
    // tested before it is read.
    const AccessNode* button(std::string_view label) const {
        for (const AccessNode* n : buttons())
            if (n->label && *n->label == label) return n;
        return nullptr;
    }
    // Clicks the labelled button; the actions and flag are those of the release frame.
    void click(std::string_view label) {
        const AccessNode* n = button(label);
        // A failed assertion leaves only this function. The calling test goes on and sees the
        // actions of the frame before.
        ASSERT_NE(n, nullptr) << label;
        // Copied out first, because the next frame replaces the output that n points into.
        const Vec2 at = n->rect.center();
        frame({move_to(at)});
        frame({press(at, true)});
        frame({press(at, false)});
    }
};

// Returns an owned string, so that texts can be joined with "+" as the export test does for its
// button labels.
std::string en(std::string_view key) {
    return std::string(murrel_quindle::state::app_text(murrel_quindle::state::Locale::En, key));
}

TEST(RecentFiles, LabelsAndActions) {
    struct Case {
        std::string path;
        std::string label;
        ActionTag tag;
    };
    // The label is what follows the last slash of either kind: "D:/x\old.Json" gives "old.Json".
    // The action follows the last extension without regard to case, so "mix.json.wav" is audio
    // although it contains ".json". A bare ".murq" still counts as a project, and an empty path
    // falls to audio.
    const Case cases[] = {
        {"C:\\Music\\Take 3.FLAC", "Take 3.FLAC", ActionTag::OpenAudioPath},
        {"/home/ana/songs/groove.murq", "groove.murq", ActionTag::OpenProjectPath},
        {"/home/ana/Set.MURQ", "Set.MURQ", ActionTag::OpenProjectPath},
        {"D:/x\\old.Json", "old.Json", ActionTag::OpenProjectPath},
        {"/tmp/mix.json.wav", "mix.json.wav", ActionTag::OpenAudioPath},
        {"plain.mp3", "plain.mp3", ActionTag::OpenAudioPath},
        {"", "", ActionTag::OpenAudioPath},
        {".murq", ".murq", ActionTag::OpenProjectPath},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(views::recent_file_label(c.path), c.label) << c.path;
        const Action a = views::recent_file_action(c.path);
        EXPECT_EQ(a.tag, c.tag) << c.path;
        EXPECT_EQ(a.text, c.path) << "the full path, case kept";
    }
}

TEST(StartupBody, OptionsPushTheirActionAndSetTheChoice) {
    BodyDriver d;
    const auto catalog = murrel_quindle::state::app_catalog(murrel_quindle::state::Locale::En);
    // Captured by reference below: the test starts with an empty list and fills it later without
    // building a new body.
    std::vector<std::string> recent;
    d.body = [&](Ui& ui, ActionList& actions, std::uint8_t& flag) {
        views::startup_dialog_body(ui, {8, 8}, catalog, flag, actions, recent);
    };
    d.frame();
    d.frame();
    // No recent files: three option buttons only and no "Recent Sessions" label anywhere.
    ASSERT_EQ(d.buttons().size(), 3u);
    for (const AccessNode& n : d.out.access.nodes) EXPECT_NE(n.label.value_or(""), en("startup.recent"));
    const std::pair<std::string_view, ActionTag> options[] = {
        {"startup.btn_open_audio", ActionTag::OpenAudioDialog},
        {"startup.btn_open_project", ActionTag::OpenProjectDialog},
        {"startup.btn_try_groove", ActionTag::LoadDemo},
    };
    for (const auto& [key, tag] : options) {
        d.click(en(key));
        // Exactly one action proves that the option pushed it in the release frame and that no
        // other option answered the same click.
        ASSERT_EQ(d.actions.size(), 1u) << key;
        EXPECT_EQ(d.actions[0].tag, tag) << key;
        EXPECT_EQ(d.flag, 1) << key;
    }
    // The table carries the stated rows.
    const auto table = views::startup_options_table();
    // Asserted because the checks below read rows 0 to 2 directly.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(unsigned(table[0].icon), 57u);
    EXPECT_EQ(unsigned(table[1].icon), 50u);
    EXPECT_EQ(unsigned(table[2].icon), 115u);
    EXPECT_EQ(unsigned(table[2].leading_icon), 104u);
    EXPECT_EQ(table[0].kind, zelo_kit::components::ButtonKind::primary);
    EXPECT_EQ(table[1].kind, zelo_kit::components::ButtonKind::secondary);
    EXPECT_EQ(unsigned(table[2].kind), 2u);

    // Seven recent files: the first four are offered, in list order.
    recent = {"/a/one.wav", "/b/two.murq", "C:\\three.FLAC", "four.json", "/five.mp3", "/six.mp3", "/seven.mp3"};
    // The list has changed, but the tree still shows the old buttons until another frame has run.
    d.frame();
    d.frame();
    std::vector<std::string> labels;
    for (const AccessNode* n : d.buttons()) labels.push_back(n->label.value_or(""));
    const std::vector<std::string> expected = {en("startup.btn_open_audio"), en("startup.btn_open_project"),
                                               en("startup.btn_try_groove"), "one.wav", "two.murq", "three.FLAC", "four.json"};
    EXPECT_EQ(labels, expected);
    // Clicked by its short label, while the action must carry the full path: the folder is cut off
    // for display only.
    d.click("three.FLAC");
    ASSERT_EQ(d.actions.size(), 1u);
    EXPECT_EQ(d.actions[0].tag, ActionTag::OpenAudioPath);
    EXPECT_EQ(d.actions[0].text, "C:\\three.FLAC");
    EXPECT_EQ(d.flag, 1);
    // The same row of recent files gives a different action for a project than for the audio file
    // above.
    d.click("two.murq");
    ASSERT_EQ(d.actions.size(), 1u);
    EXPECT_EQ(d.actions[0].tag, ActionTag::OpenProjectPath);
    // Every button stays inside the body's width (the recent row wraps).
    for (const AccessNode* n : d.buttons()) EXPECT_LE(n->rect.max.x, 560.0f) << n->label.value_or("");
}

TEST(ExportBody, RowsAndEnabledStatesFollowTheStems) {
    struct Row {
        unsigned icon;
        std::string_view title;
        std::uint8_t kind;
        bool needs_stems;
    };
    // The kind is not the row number: the text format stands last but is kind 2, which leaves 3
    // and 4 for the two stem rows. A click on row 4 must therefore send kind 2.
    const Row rows[] = {{115, "export.midi", 0, false},
                        {54, "export.pdf", 1, false},
                        {102, "export.bass_wav", 3, true},
                        {43, "export.nobass_wav", 4, true},
                        {56, "export.text", 2, false}};
    const auto table = views::export_format_table();
    // Asserted because the loop indexes both tables with the same number.
    ASSERT_EQ(table.size(), std::size(rows));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(unsigned(table[i].icon), rows[i].icon) << i;
        EXPECT_EQ(table[i].title_key, rows[i].title) << i;
        EXPECT_EQ(table[i].kind, rows[i].kind) << i;
        EXPECT_EQ(table[i].needs_stems, rows[i].needs_stems) << i;
    }

    BodyDriver d;
    const auto catalog = murrel_quindle::state::app_catalog(murrel_quindle::state::Locale::En);
    bool stems = false;
    d.body = [&](Ui& ui, ActionList& actions, std::uint8_t& flag) {
        // The arguments say that the model is lacking and separation is on. While stems is false
        // the reason is thus "export.stems_no_model"; once it is true the key is empty.
        views::export_dialog_body(ui, {8, 8}, catalog, views::stems_missing_key(stems, false, true), flag, actions);
    };
    for (bool with_stems : {false, true}) {
        stems = with_stems;
        d.frame();
        d.frame();
        // Without stems the two stem rows say why, where their description stood and to a screen
        // reader on their buttons; with them nothing says so.
        const std::string why = en("export.stems_no_model");
        std::size_t told = 0;
        // Adds one for each match. Only label nodes count, because the two disabled buttons carry
        // the same sentence as their description and would otherwise double the number.
        for (const AccessNode& n : d.out.access.nodes) told += n.kind == AccessKind::label && n.description == why;
        EXPECT_EQ(told, with_stems ? 0u : 2u) << "visible reasons";
        for (const AccessNode* b : d.buttons()) {
            // Recognises a stem row by ".wav" in its label, so the English titles of those two
            // formats must contain it and the other three must not.
            const bool stem_row = b->label->find(".wav") != std::string::npos;
            EXPECT_EQ(b->description, stem_row && !with_stems ? std::optional<std::string>(why) : std::nullopt) << *b->label;
        }
        // Copies: the nodes belong to the frame output the clicks replace.
        std::vector<AccessNode> buttons;
        for (const AccessNode* n : d.buttons()) buttons.push_back(*n);
        // Asserted because the loop reads five buttons by index and pairs each with the row of the
        // same number.
        ASSERT_EQ(buttons.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            const bool enabled = !rows[i].needs_stems || with_stems;
            EXPECT_EQ(buttons[i].enabled, enabled) << i << " stems " << with_stems;
            // Five buttons that read alike on the screen: each says which format it writes.
            EXPECT_EQ(buttons[i].label.value_or(""), en("export.button") + " " + en(rows[i].title));
            // The disabled buttons are clicked in the same way as the enabled ones, so the empty
            // action list below shows that the click was refused, not that it was left out.
            const Vec2 at = buttons[i].rect.center();
            d.frame({move_to(at)});
            d.frame({press(at, true)});
            d.frame({press(at, false)});
            if (enabled) {
                ASSERT_EQ(d.actions.size(), 1u) << i;
                EXPECT_EQ(d.actions[0].tag, ActionTag::Export);
                // The export action carries the kind of the format in its first argument, not the
                // position of the row.
                EXPECT_EQ(d.actions[0].a, rows[i].kind);
                EXPECT_EQ(d.flag, 1);
            } else {
                EXPECT_TRUE(d.actions.empty()) << i;
                EXPECT_EQ(d.flag, 0);
            }
        }
    }
}

// Why a session has no stems: the reason a user can act on, in order.
TEST(ExportBody, TheMissingStemsAreExplainedByWhatIsLacking) {
    // Existing stems win over everything and give an empty key. After that a missing model comes
    // before the setting: with no model and separation off the reason is the model, since
    // switching the setting on would not be enough. "export.stems_later" remains when both are in
    // place.
    struct Case {
        bool stems, model, on;
        std::string_view key;
    } cases[] = {{true, false, false, ""},
                 {true, true, true, ""},
                 {false, false, true, "export.stems_no_model"},
                 {false, false, false, "export.stems_no_model"},
                 {false, true, false, "export.stems_off"},
                 {false, true, true, "export.stems_later"}};
    for (const Case& c : cases) EXPECT_EQ(views::stems_missing_key(c.stems, c.model, c.on), c.key) << c.stems << c.model << c.on;
}

TEST(FooterClose, SetsOnlyItsFlag) {
    BodyDriver d;
    const auto catalog = murrel_quindle::state::app_catalog(murrel_quindle::state::Locale::De);
    // The button is given no action list, so its flag is the only way it can report a click.
    d.body = [&](Ui& ui, ActionList&, std::uint8_t& flag) { views::footer_close_button(ui, catalog, flag); };
    d.frame();
    d.frame();
    // Looked up in the same locale as the catalogue, so a button that showed a fixed English text
    // would not be found by click.
    const std::string label(murrel_quindle::state::app_text(murrel_quindle::state::Locale::De, "common.close"));
    d.click(label);
    EXPECT_EQ(d.flag, 1);
    EXPECT_TRUE(d.actions.empty());
}

TEST(SettingsBody, SegmentChoicesReplaceOnlyTheirByte) {
    using zelo_kit::theme::AppearanceWord;
    struct Case {
        AppearanceWord word;
        std::size_t theme_shown, accent_shown;
    };
    // Selection shown: the byte's segment, else Dark (theme) and Teal (accent).
    const Case shown[] = {{{{1, 0, 0, 0}}, 0, 1}, {{{1, 0, 1, 1}}, 1, 0}, {{{1, 0, 2, 2}}, 2, 2},
                          {{{1, 0, 7, 3}}, 2, 3}, {{{1, 1, 2, 9}}, 2, 0}};
    for (const Case& c : shown) {
        EXPECT_EQ(views::theme_segment_of(c.word), c.theme_shown) << int(c.word.bytes[2]);
        EXPECT_EQ(views::accent_segment_of(c.word), c.accent_shown) << int(c.word.bytes[3]);
    }
    struct Choice {
        AppearanceWord word;
        bool theme;
        std::size_t segment;
        std::array<std::uint8_t, 4> pushed;
    };
    // The way back from a segment to its byte, with the other three bytes kept. Accent segment 1
    // writes byte 0, the reverse of the exchange above, while theme segment 2 writes 2 over the
    // unknown 7.
    const Choice choices[] = {
        {{{1, 0, 2, 1}}, false, 3, {1, 0, 2, 3}},  // Graphite
        {{{1, 0, 7, 1}}, true, 2, {1, 0, 2, 1}},   // Dark from an unknown theme byte
        {{{0, 1, 2, 2}}, true, 0, {0, 1, 0, 2}},   // System keeps density and motion
        {{{1, 0, 1, 3}}, false, 1, {1, 0, 1, 0}},  // Blue
    };
    for (const Choice& c : choices) {
        const Action a = c.theme ? views::theme_choice_action(c.word, c.segment) : views::accent_choice_action(c.word, c.segment);
        EXPECT_EQ(a.tag, ActionTag::SetAppearance);
        const AppearanceWord w = a.appearance_word();
        EXPECT_EQ((std::array<std::uint8_t, 4>{w.bytes[0], w.bytes[1], w.bytes[2], w.bytes[3]}), c.pushed);
    }
    EXPECT_EQ(views::product_version_title(), "Murrel Quindle v0.1.14");
    // Asserted because the next line reads entry 6. The position in this list agrees with the
    // locale's number: Spanish is 6, as in the catalogue's column order.
    ASSERT_EQ(views::language_item_names().size(), 10u);
    EXPECT_EQ(views::language_item_names()[6], "Español");
}

// The settings body driven by clicks: one action per change, none for the current value.
TEST(SettingsBody, EachControlPushesOneActionAndTheAboutButtonMovesTheFlags) {
    BodyDriver d;
    const auto catalog = murrel_quindle::state::app_catalog(murrel_quindle::state::Locale::En);
    // These starting values decide which clicks below must push nothing: theme byte 2 is Dark and
    // accent byte 1 is Teal. The chord display keeps its default, for which "Em7" is the current
    // choice.
    views::SettingsValues v;
    v.appearance = zelo_kit::theme::AppearanceWord{{1, 0, 2, 1}};
    v.locale = 0;
    v.follow_playhead = true;
    v.audition_on_edit = false;
    v.auto_separate_bass = true;
    v.automatic_updates = true;
    v.automatic_updates_label = "Automatically check for updates";
    std::uint8_t settings_open = 1, about_open = 0;
    std::optional<bool> automatic;
    d.body = [&](Ui& ui, ActionList& actions, std::uint8_t&) {
        // Emptied in every pass, so that a value found afterwards can only come from the last
        // frame.
        automatic.reset();
        views::settings_dialog_body(ui, {8, 8}, catalog, v, actions, settings_open, about_open, automatic);
    };
    d.frame();
    d.frame();
    // Leaves out plain labels, because the title of a row and the control beside it can have the
    // same text, and a click on the title is not what is meant.
    const auto node = [&](std::string_view label) -> const AccessNode* {
        for (const AccessNode& n : d.out.access.nodes)
            if (n.label && *n.label == label && n.kind != AccessKind::label) return &n;
        return nullptr;
    };
    // Does what the driver's click does, but through the lookup above, which also finds controls
    // that are not buttons.
    const auto click = [&](std::string_view label) {
        const AccessNode* n = node(label);
        ASSERT_NE(n, nullptr) << label;
        const Vec2 at = n->rect.center();
        d.frame({move_to(at)});
        d.frame({press(at, true)});
        d.frame({press(at, false)});
    };
    struct Case {
        std::string label;
        std::optional<ActionTag> tag;  // none: the current value, nothing pushed
        std::uint8_t a = 0;
    };
    const Case cases[] = {
        {en("theme.light"), ActionTag::SetAppearance, 0},
        {en("theme.dark"), std::nullopt},
        {en("accent.amber"), ActionTag::SetAppearance, 0},
        {en("accent.teal"), std::nullopt},
        {"1m7", ActionTag::SetChordDisplay, 1},
        {"Em7", std::nullopt},
        {en("menu.follow_playhead"), ActionTag::ToggleFollow},
        {en("menu.audition_toggle"), ActionTag::ToggleAuditionOnEdit},
        {en("menu.auto_separate"), ActionTag::ToggleAutoSeparate},
    };
    // All cases start from the same values, so their order does not matter: the test never writes
    // an action's change back into v.
    for (const Case& c : cases) {
        click(c.label);
        if (!c.tag) {
            EXPECT_TRUE(d.actions.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(d.actions.size(), 1u) << c.label;
        EXPECT_EQ(d.actions[0].tag, *c.tag) << c.label;
        // The argument is compared for the chord display alone; the bytes inside an appearance
        // action are covered by the test before this one.
        if (*c.tag == ActionTag::SetChordDisplay) {
            EXPECT_EQ(d.actions[0].a, c.a);
        }
        // The body never changes its input: the next pass shows the old value again.
        d.frame();
    }
    // The automatic update switch is handed back, not pushed.
    click("Automatically check for updates");
    EXPECT_TRUE(d.actions.empty());
    // The switch was on, so the click asks for false. The value handed back is the wanted new
    // state, and v still holds the old one.
    EXPECT_EQ(automatic, std::optional<bool>(false));
    // The language select: choosing the current language pushes nothing, another one SetLocale.
    click("Interface Language: English");
    // Gives the opened list a pass of its own, so that its items are in the tree when the next one
    // is looked up.
    d.frame();
    click("Deutsch");
    ASSERT_EQ(d.actions.size(), 1u);
    EXPECT_EQ(d.actions[0].tag, ActionTag::SetLocale);
    // German is number 5 in the locale order.
    EXPECT_EQ(d.actions[0].a, 5);
    // About: ShowSettings 0, then ShowAbout 1, and the flags moved.
    d.frame();
    click(en("menu.about"));
    ASSERT_EQ(d.actions.size(), 2u);
    EXPECT_EQ(d.actions[0].tag, ActionTag::ShowSettings);
    EXPECT_EQ(d.actions[0].a, 0);
    EXPECT_EQ(d.actions[1].tag, ActionTag::ShowAbout);
    EXPECT_EQ(d.actions[1].a, 1);
    // These two flags belong to the test, not to the driver, so no frame resets them and they keep
    // what the body wrote.
    EXPECT_EQ(settings_open, 0);
    EXPECT_EQ(about_open, 1);
}

TEST(SettingsBody, NarrowRowsStackTheirControlUnderTheLabel) {
    BodyDriver d;
    const auto catalog = murrel_quindle::state::app_catalog(murrel_quindle::state::Locale::En);
    views::SettingsValues v;
    // Captured by reference, so that one body serves both widths of the loop below.
    float width = 560;
    std::uint8_t settings_open = 1, about_open = 0;
    std::optional<bool> automatic;
    d.body = [&](Ui& ui, ActionList& actions, std::uint8_t&) {
        // Narrows the body without changing the screen: the child region starts at the cursor and
        // is as wide as the test asks. Its height of 2000 keeps the column from being what limits
        // the rows.
        Ui column = ui.child(Rect{ui.cursor(), {ui.cursor().x + width, 2000}}, Layout::top_down());
        views::settings_dialog_body(column, {8, 8}, catalog, v, actions, settings_open, about_open, automatic);
    };
    // Needs the kind as well as the text, because the title and the switch of a row share one
    // label and the test compares their two places.
    const auto rect_of = [&](std::string_view label, AccessKind kind) -> std::optional<Rect> {
        for (const AccessNode& n : d.out.access.nodes)
            if (n.label && *n.label == label && (n.kind == kind)) return n.rect;
        return std::nullopt;
    };
    for (float w : {560.0f, 380.0f}) {
        width = w;
        d.frame();
        d.frame();
        const auto toggle = rect_of(en("menu.follow_playhead"), AccessKind::check_box);
        const auto title = rect_of(en("menu.follow_playhead"), AccessKind::label);
        // Both must have been found before their rectangles are read below.
        ASSERT_TRUE(toggle && title) << w;
        // Wide: side by side; narrow (the card leaves < 440): the switch below the title.
        if (w > 500) {
            // Overlapping heights mean one row: the top of the switch lies above the bottom of the
            // title. In the narrow case the switch may begin only where the title ends.
            EXPECT_LT(toggle->min.y, title->max.y) << w;
        } else {
            EXPECT_GE(toggle->min.y, title->max.y) << w;
        }
        // Holds at both widths, with one point of slack: stacked or not, the switch must not stick
        // out of its column.
        EXPECT_LE(toggle->max.x, w + 1) << w;
    }
}

}  // namespace
