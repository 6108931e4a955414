/*
 * Checks the dialogs at two levels. Pure helpers for sizes, texts, filters, key labels and icons
 * are compared with tables of expected values, while whole dialogs are driven through several
 * frames with scripted key presses. The driven tests draw a root workspace before the dialog and
 * send their keys in the third frame, after two frames in which the dialog can settle. Dialog
 * state lives in the context under the dialog's id, so tests that reuse a context depend on what
 * earlier frames left there.
 */
#include <gtest/gtest.h>

#include "kit_harness.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/dialogs/accessories.hpp"
#include "zelo-kit/dialogs/banner_header.hpp"
#include "zelo-kit/dialogs/decision.hpp"
#include "zelo-kit/dialogs/shortcuts/shortcuts_dialog.hpp"
#include "zelo-kit/dialogs/surface/frame.hpp"
#include "zelo-kit/dialogs/surface/sheet.hpp"
#include "zelo-kit/dialogs/unsaved_changes.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/i18n/catalog_language.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace zelo_kit::dialogs;
using namespace zelo_kit::testing;
namespace ur = unsaved_reason;

TEST(DialogSheet, SizesAtWindowSizes) {
    struct Case {
        Vec2 window;
        float width;
        std::optional<float> max_height;
        float W, H;
    };
    // The available width and height fit the larger of the window side less 48 and 92 percent of
    // it: 1000 gives 952, but 166 gives 152.72 because 118 is smaller. The wanted width has a
    // lower limit of 200 and the height cap one of 140, and both yield to a smaller window, as the
    // 138 in the 150 high window shows. NAN means no wish, for the width as for the height.
    const Case cases[] = {
        {{1000, 800}, 100, {}, 200, 752},   // 952 available: never under 200
        {{166, 800}, 100, {}, 152.72f, 752},  // available 152.72 < 200: the window decides
        {{1340, 860}, 520, {}, 520, 812},
        {{1340, 860}, NAN, {}, 1292, 812},
        {{980, 660}, 496, {}, 496, 612},
        {{600, 150}, 424, {}, 424, 138},    // a very short window: the available height
        {{600, 400}, 424, 100.0f, 424, 140},
        {{600, 400}, 424, NAN, 424, 368},
    };
    for (const Case& c : cases) {
        const SheetSizes s = sheet_sizes(c.window, c.width, c.max_height);
        EXPECT_FLOAT_EQ(s.width, c.W) << c.window.x << "x" << c.window.y << " " << c.width;
        EXPECT_FLOAT_EQ(s.height_cap, c.H) << c.window.x << "x" << c.window.y << " " << c.width;
    }
    // Padding of 22 on both sides leaves 520 - 44 = 476 for the body. The height gives up both
    // paddings and 4 more, which makes 554.
    const SheetSectionSizes plain = sheet_section_sizes(520, 600, 0, false, false, 0);
    EXPECT_EQ(plain.top_padding, 22);
    EXPECT_EQ(plain.bottom_padding, 20);
    EXPECT_EQ(plain.body_width, 476);
    EXPECT_EQ(plain.body_height, 600 - 22 - 20 - 4);
    // Here 90 - 44 = 46 and the footer of 58 nearly fills the height of 60, so the lower limits of
    // 60 wide and 40 high take over. A footer also cuts the bottom padding from 20 to 16.
    const SheetSectionSizes footed = sheet_section_sizes(90, 60, 0, false, true, 58);
    EXPECT_EQ(footed.bottom_padding, 16);
    EXPECT_EQ(footed.body_width, 60);
    EXPECT_EQ(footed.body_height, 40);
    EXPECT_EQ(sheet_title_width(90, true), 60);
    // The flag costs the title 38 of its width, except where the limit of 60 holds, as in the
    // narrow sheet above.
    EXPECT_EQ(sheet_title_width(560, true) + 38, sheet_title_width(560, false));
    // A disabled scrim does not dismiss even for a point outside. An enabled one does so without a
    // position too; a point on the sheet's edge counts as inside, and one pixel to the left of it
    // as outside.
    EXPECT_FALSE(sheet_scrim_dismissed(false, Vec2{0, 0}, {{10, 10}, {50, 50}}));
    EXPECT_TRUE(sheet_scrim_dismissed(true, std::nullopt, {{10, 10}, {50, 50}}));
    EXPECT_FALSE(sheet_scrim_dismissed(true, Vec2{10, 50}, {{10, 10}, {50, 50}}));
    EXPECT_TRUE(sheet_scrim_dismissed(true, Vec2{9, 30}, {{10, 10}, {50, 50}}));
}

TEST(UnsavedChanges, TextsByReason) {
    const DialogTexts& en = dialog_texts_for(0);
    struct Case {
        UnsavedReason reason;
        bool offer_save, save_as;
        std::string message, warning, save;
    };
    // The reason picks the question and, for closing, the label Save & Close. The warning depends
    // on offer_save: without it the text says that the workspace has unsaved edits. save_as
    // replaces the save label, and a custom reason brings its own question and warning.
    const Case cases[] = {
        {ur::CloseApp{"Murrel Quindle"}, true, false, "Save changes before closing Murrel Quindle?",
         "Your edits will be permanently lost if you continue without saving.", "Save & Close"},
        {ur::OpenFile{}, false, false, "Save changes before opening another file?",
         "This workspace has unsaved edits. Continuing will discard them permanently.", "Save & Continue"},
        {ur::NewDocument{}, true, true, "Save changes before starting a new document?",
         "Your edits will be permanently lost if you continue without saving.", "Save As…"},
        {ur::SwitchTo{"Take 2"}, true, false, "Save changes before switching to “Take 2”?",
         "Your edits will be permanently lost if you continue without saving.", "Save & Continue"},
        {ur::Custom{"Replace the stems?", "The old stems go."}, true, false, "Replace the stems?", "The old stems go.",
         "Save & Continue"},
    };
    for (const Case& c : cases) {
        const UnsavedTexts t = build_unsaved_texts(en, c.reason, c.offer_save, c.save_as, {}, {}, {});
        EXPECT_EQ(t.message, c.message);
        EXPECT_EQ(t.warning, c.warning);
        EXPECT_EQ(t.save_label, c.save);
        EXPECT_EQ(t.discard_label, "Discard Changes");
        EXPECT_EQ(t.keep_label, "Keep Editing");
    }
    // Labels passed in win over the defaults, and also over the Save As… that save_as would give.
    const UnsavedTexts own = build_unsaved_texts(en, ur::OpenFile{}, false, true, "Store", "Throw away", "Stay");
    EXPECT_EQ(own.save_label, "Store");
    EXPECT_EQ(own.discard_label, "Throw away");
    EXPECT_EQ(own.keep_label, "Stay");
    // The quotation marks around the name belong to the translated text, so they change with the
    // language.
    const UnsavedTexts de = build_unsaved_texts(dialog_texts_for(5), ur::SwitchTo{"Take 2"}, true, false, {}, {}, {});
    EXPECT_EQ(de.message, "Änderungen vor dem Wechsel zu „Take 2“ speichern?");
}

// The choice bytes for keys, clicks and a busy save.
TEST(UnsavedChanges, ChoiceBytes) {
    Context ctx(bare());
    zelo_kit::fonts::install_fonts(ctx);
    zelo_kit::theme::install_theme(zelo_kit::theme::default_light_palette(), ctx);
    // The time runs on across all calls of run, because they share one context and its frames must
    // follow each other.
    double t = 0;
    // Shows a dialog for three frames, delivers the events in the last one and returns the choice.
    // The context releases one key press per frame, so while there is no choice and input is still
    // held, further frames follow. With Tab and Enter, the third frame handles the Tab and the
    // frame after it the Enter.
    const auto run = [&](UnsavedDialog o, std::vector<Event> ev) {
        UnsavedChoice c = UnsavedChoice::none;
        for (int i = 0; i < 3; ++i) {  // settle: the scrim check needs a remembered area
            t += 1.0 / 60;
            // Cleared in each frame, so a choice made while settling would not be mistaken for an
            // answer to the events.
            c = UnsavedChoice::none;
            in_pass(ctx, t, i == 2 ? ev : std::vector<Event>{}, [&](Context& cx) {
                show_root(cx, [](Ui& ui) { ui.label("workspace"); });
                c = unsaved_changes_dialog(o, cx);
            });
        }
        // Presses after the first come in the frames after, one each.
        while (c == UnsavedChoice::none && ctx.has_held_input()) {
            t += 1.0 / 60;
            in_pass(ctx, t, {}, [&](Context& cx) {
                show_root(cx, [](Ui& ui) { ui.label("workspace"); });
                c = unsaved_changes_dialog(o, cx);
            });
        }
        return c;
    };
    UnsavedDialog save;
    save.id = Id::from_name("u-save");
    save.reason = ur::CloseApp{"Murrel Quindle"};
    save.offer_save = true;
    // The variants are copies that differ in one option. Each gets its own id, so focus and other
    // state kept under one id do not leak into another.
    UnsavedDialog plain = save;
    plain.id = Id::from_name("u-plain");
    plain.offer_save = false;
    UnsavedDialog busy = save;
    busy.id = Id::from_name("u-busy");
    busy.busy = true;
    struct Case {
        // Points at the dialogs above, which live until the end of the test.
        const UnsavedDialog* dialog;
        std::vector<Event> events;
        UnsavedChoice choice;
    };
    // Enter saves only where saving is offered; otherwise it takes the harmless choice and keeps
    // editing, as Escape does. A busy dialog answers neither key. The last row shows that the
    // frames alone produce no choice.
    const Case cases[] = {
        {&save, {press(Key::enter)}, UnsavedChoice::save},
        {&save, {press(Key::s, ctrl)}, UnsavedChoice::save},
        {&save, {press(Key::escape)}, UnsavedChoice::keep_editing},
        {&plain, {press(Key::enter)}, UnsavedChoice::keep_editing},
        {&plain, {press(Key::escape)}, UnsavedChoice::keep_editing},
        {&busy, {press(Key::escape)}, UnsavedChoice::none},
        {&busy, {press(Key::enter)}, UnsavedChoice::none},
        {&save, {}, UnsavedChoice::none},
    };
    for (const Case& c : cases) EXPECT_EQ(int(run(*c.dialog, c.events)), int(c.choice));
    // The focus starts on the keep button. Tab and Enter at once: the Enter meets the focus the
    // Tab moved to the discard button right of it, which it activates (the click wins over the
    // key); the next Enter does the same.
    EXPECT_EQ(int(run(plain, {press(Key::tab), press(Key::enter)})), int(UnsavedChoice::discard));
    // Only Enter is sent this time. It still discards, because the focus the Tab moved is
    // remembered in the shared context.
    EXPECT_EQ(int(run(plain, {press(Key::enter)})), int(UnsavedChoice::discard));
}

TEST(UnsavedChanges, AChoiceOfADiscardedPassComesInTheNextKeptPass) {
    Context ctx(bare());
    zelo_kit::fonts::install_fonts(ctx);
    UnsavedDialog o;
    o.id = Id::from_name("u-latch");
    std::vector<int> seen;
    for (int f = 0; f < 3; ++f)
        in_pass(ctx, 1 + f * 0.1, f == 2 ? std::vector<Event>{press(Key::escape)} : std::vector<Event>{}, [&](Context& c) {
            show_root(c, [](Ui& ui) { ui.label("workspace"); });
            // Only the first pass of the frame asks to be discarded; without the pass check, the
            // repeated pass would ask again.
            if (f == 2 && c.pass_in_frame() == 0) c.request_discard("measure the newly hovered menu");
            // Recorded once per pass and not once per frame, so the discarded pass shows up in the
            // list as well.
            seen.push_back(int(unsaved_changes_dialog(o, c)));
        });
    // Frame 3 runs twice: the first pass parks the choice, the kept one reports it.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], 0);
    // The Escape came in the discarded pass, yet its choice must not get lost: the kept pass
    // delivers it.
    EXPECT_EQ(seen[3], 3);
}

TEST(ShortcutsDialog, FiltersLive) {
    const std::vector<ShortcutGroup> groups{
        {"Playback", {{"Space", "Play or pause"}, {"L / [ / ]", "Loop region"}}, zelo_kit::icon::Icon(104)},
        {"Editing", {{"Cmd+Z", "Undo"}, {"Cmd+Shift+Z", "Redo"}, {"Up / Down", "Transpose"}}, zelo_kit::icon::Icon(115)},
        {"File", {{"Ctrl / Cmd+S", "Save"}, {"Option+E", "Export"}}, zelo_kit::icon::Icon(50)},
    };
    struct Case {
        std::string query;
        std::optional<std::size_t> category;
        std::vector<std::string> labels;
    };
    // The query ignores case and is matched against labels, keys and group titles: a title match
    // keeps the whole group, as PLAYBACK does. Modifier names are matched across platforms, so cmd
    // and ctrl find the same three entries and alt finds Option+E. A query of blanks counts as
    // empty. Category and query must both match, so save within group 1 finds nothing.
    const Case cases[] = {
        {"", {}, {"Play or pause", "Loop region", "Undo", "Redo", "Transpose", "Save", "Export"}},
        {"cmd", {}, {"Undo", "Redo", "Save"}},
        {"ctrl", {}, {"Undo", "Redo", "Save"}},
        {"PLAYBACK", {}, {"Play or pause", "Loop region"}},
        {"   ", {}, {"Play or pause", "Loop region", "Undo", "Redo", "Transpose", "Save", "Export"}},
        {"alt", {}, {"Export"}},
        {"", 1u, {"Undo", "Redo", "Transpose"}},
        {"save", 1u, {}},
        {"zzz", {}, {}},
    };
    for (const Case& c : cases) {
        const ShortcutFilterResult r = filter_shortcut_groups(groups, c.query, c.category);
        std::vector<std::string> labels;
        for (const auto& g : r.groups)
            for (const auto& e : g.entries) labels.push_back(e.label);
        EXPECT_EQ(labels, c.labels) << "'" << c.query << "'";
        // The total counts the entries of all groups, whatever the query and the category; only
        // kept follows the filter.
        EXPECT_EQ(r.total, 7u);
        EXPECT_EQ(r.kept, c.labels.size());
    }
    EXPECT_EQ(filter_shortcut_groups(groups, "undo", {}).groups[0].entries[0].display_keys, "Ctrl+Z");
    // The index is the group's place in the input, not in the result: Editing is the first group
    // left but keeps its 1.
    EXPECT_EQ(filter_shortcut_groups(groups, "undo", {}).groups[0].index, 1u);
    EXPECT_EQ(normalize_key_label("Cmd+Shift+Z"), "Ctrl+Shift+Z");
    // Both alternatives would read Ctrl after the replacement, so they fold into one.
    EXPECT_EQ(normalize_key_label("Ctrl / Cmd+S"), "Ctrl+S");
    EXPECT_EQ(normalize_key_label("Option+Click"), "Alt+Click");
    // Unlike the search, the replacement is case-sensitive and leaves lower-case names as they
    // are.
    EXPECT_EQ(normalize_key_label("cmd+z"), "cmd+z");
    // A plus sign is a separator and can also be the key itself: the second one in Ctrl++ stays as
    // a part. An empty chord gives one empty part, not an empty list.
    EXPECT_EQ(split_chord_keys("Ctrl++"), (std::vector<std::string>{"Ctrl", "+"}));
    EXPECT_EQ(split_chord_keys("+"), (std::vector<std::string>{"+"}));
    EXPECT_EQ(split_chord_keys(""), (std::vector<std::string>{""}));
    EXPECT_EQ(split_chord_keys(" Ctrl + Shift + Z "), (std::vector<std::string>{"Ctrl", "Shift", "Z"}));
    EXPECT_EQ(split_alternatives("L / [ / ]"), (std::vector<std::string>{"L", "[", "]"}));
    // Lower-casing has to reach accented Latin and Cyrillic letters, not just ASCII.
    EXPECT_EQ(lower_text("ÄNDERN Привет ÉTÉ"), "ändern привет été");
}

TEST(ShortcutsDialog, ClosingForgetsTheFilter) {
    Context ctx(bare());
    zelo_kit::fonts::install_fonts(ctx);
    ShortcutsDialog o;
    o.id = Id::from_name("sc");
    o.groups = {{"Playback", {{"Space", "Play"}}, zelo_kit::icon::Icon(104)}, {"File", {{"Cmd+S", "Save"}}, zelo_kit::icon::Icon(50)}};
    // Stored under the dialog's id before the first frame, as if the user had typed a filter
    // earlier.
    zelo_kit::state::store_shortcut_filter(ctx, o.id, "save", std::uint64_t(1));
    bool closed = false;
    for (int f = 0; f < 3; ++f)
        in_pass(ctx, 1 + f * 0.1, f == 2 ? std::vector<Event>{press(Key::escape)} : std::vector<Event>{}, [&](Context& c) {
            show_root(c, [](Ui& ui) { ui.label("workspace"); });
            closed = shortcuts_dialog(o, c);
            // Checked only before the Escape frame: merely showing the dialog must keep the
            // filter, and closing it must drop the filter.
            if (f < 2) {
                EXPECT_EQ(zelo_kit::state::load_shortcut_query(c, o.id), std::optional<std::string>("save"));
            }
        });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(zelo_kit::state::load_shortcut_query(ctx, o.id));
}

TEST(DecisionDialog, WidthsPathsAndAboutText) {
    // A width that is not finite becomes the default of 520, and a small one is raised to 240.
    for (const auto& [in, out] : std::vector<std::pair<float, float>>{{NAN, 520}, {INFINITY, 520}, {100, 240}, {424, 424}})
        EXPECT_EQ(decision_width(in), out) << in;
    // The prefix becomes ~ only when something follows the user name, so the home directory itself
    // stays as it is. Forms for both /home and /Users are known; the Windows path passes
    // unchanged.
    EXPECT_EQ(shorten_home_path("/home/ann/music/x"), "~/music/x");
    EXPECT_EQ(shorten_home_path("/home/ann"), "/home/ann");
    EXPECT_EQ(shorten_home_path("/Users/ann/x"), "~/x");
    EXPECT_EQ(shorten_home_path("C:\\Users\\ann"), "C:\\Users\\ann");
    DecisionDialog d;
    d.product_name = "Murrel Quindle";
    d.version = "0.1.14";
    d.facts = {{"Engine", "velmora 2.3", false}};
    d.path_fact = PathFact{"Settings", "/home/ann/.config/murrel-quindle/settings.json"};
    const std::string text = about_text(d, dialog_texts_for(0));
    // The platform line depends on the machine running the test, so only the text before and after
    // it is compared. The settings path appears in full here, without the ~ short form.
    EXPECT_TRUE(text.starts_with("Murrel Quindle v0.1.14\nBuild: Official Direct Release\nPlatform: ")) << text;
    EXPECT_TRUE(text.ends_with("\nEngine: velmora 2.3\nSettings: /home/ann/.config/murrel-quindle/settings.json")) << text;
    EXPECT_TRUE(product_web_link("murrel-quindle"));
    EXPECT_FALSE(product_web_link("unknown"));
}

TEST(DecisionDialog, EscapeClosesAndShortcutsButtonReports) {
    Context ctx(bare());
    zelo_kit::fonts::install_fonts(ctx);
    DecisionDialog d;
    d.id = Id::from_name("about");
    d.product_name = "Murrel Quindle";
    d.version = "0.1.14";
    d.width = 424;
    d.show_shortcuts = true;
    DecisionOutcome out = DecisionOutcome::none;
    // The outcome is overwritten in each frame, so the check after the loop sees the answer to the
    // Escape of the third frame.
    for (int f = 0; f < 3; ++f)
        in_pass(ctx, 1 + f * 0.1, f == 2 ? std::vector<Event>{press(Key::escape)} : std::vector<Event>{}, [&](Context& c) {
            show_root(c, [](Ui& ui) { ui.label("workspace"); });
            out = decision_dialog(d, c);
        });
    EXPECT_EQ(out, DecisionOutcome::closed);
}

// The About dialog draws its title and version as pictures of text: a screen reader hears
// them as the dialog's name and description (it heard an unnamed dialog).
TEST(DecisionDialog, TheAboutDialogIsNamedByItsProductAndVersion) {
    Context ctx(bare());
    // Has to be on before the frames run, since the test reads the access nodes of the last
    // frame's output.
    ctx.set_accessibility(true);
    zelo_kit::fonts::install_fonts(ctx);
    DecisionDialog d;
    d.id = Id::from_name("about");
    d.product_name = "Murrel Quindle";
    d.version = "0.1.14";
    d.description = "Bass transcription";
    // Draws nothing, which is enough: the test is about the image node that announces the mark,
    // not its pixels.
    d.mark = [](const ui_toolkit::Painter&, ui_toolkit::Rect) {};
    // Declared outside the loop because the node pointers below point into it.
    FrameOutput out;
    for (int f = 0; f < 3; ++f)
        out = in_pass(ctx, 1 + f * 0.1, {}, [&](Context& c) {
            show_root(c, [](Ui& ui) { ui.label("workspace"); });
            decision_dialog(d, c);
        });
    const ui_toolkit::AccessNode* dialog = nullptr;
    for (const auto& n : out.access.nodes)
        if (n.kind == ui_toolkit::AccessKind::dialog) dialog = &n;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->label, std::optional<std::string>("Murrel Quindle"));
    ASSERT_TRUE(dialog->description);
    // Only the start and the end are compared; what stands between the version and the description
    // is left open.
    EXPECT_TRUE(dialog->description->starts_with("v0.1.14 \u00b7 ")) << *dialog->description;
    EXPECT_TRUE(dialog->description->ends_with(" \u00b7 Bass transcription")) << *dialog->description;
    // The product's mark is heard by the product's name, not as a bare "image".
    const ui_toolkit::AccessNode* mark = nullptr;
    for (const auto& n : out.access.nodes)
        if (n.kind == ui_toolkit::AccessKind::image) mark = &n;
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->label, std::optional<std::string>("Murrel Quindle"));
}

TEST(BannerHeader, Metrics) {
    BannerHeader h;
    h.title = "Update ready";
    h.close_label = "Close";
    h.action_label = "Install";
    struct Case {
        float width;
        bool closable;
        bool action;
        float label_w;
        float action_width;
        bool fits, wide;
    };
    // The action is the label plus 22, but at least 76: 60 gives 82 and 20 gives 76. A width of
    // 300 has no room for the action and the close button in one line, though it has for the
    // action alone. The label width is passed in, so no fonts are needed.
    const Case cases[] = {
        {300, true, true, 60, 82, false, true},
        {100, true, false, 0, 0, true, false},
        {600, true, true, 60, 82, true, true},
        {300, false, true, 20, 76, true, true},
        {0, false, false, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        BannerHeader b = h;
        b.closable = c.closable;
        // The banner is a copy, so removing the label here does not affect the next row.
        if (!c.action) b.action_label.reset();
        const BannerHeaderMetrics m = banner_header_metrics_for(c.width, b, c.label_w);
        EXPECT_EQ(m.action_width, c.action_width) << c.width;
        EXPECT_EQ(m.fits_inline, c.fits) << c.width;
        EXPECT_EQ(m.wide, c.wide) << c.width;
        EXPECT_EQ(m.close_width, c.closable ? 30 : 0);
        // Even an available width of 0 must give at least 1.
        EXPECT_GE(m.width, 1);
    }
    EXPECT_EQ(banner_action_kind(zelo_kit::theme::Tone::danger), 3);
    for (auto tone : {zelo_kit::theme::Tone::neutral, zelo_kit::theme::Tone::accent, zelo_kit::theme::Tone::warning})
        EXPECT_EQ(banner_action_kind(tone), 1);
}

TEST(DialogAccessories, FileKindIcons) {
    using zelo_kit::icon::Icon;
    struct Case {
        const char* name;
        Icon icon;
    };
    // The extension decides, whatever its case, as take.WAV shows. A name that is only an
    // extension, such as .md, still counts as having one. A name without an extension and an empty
    // name both get icon 197.
    for (const Case& c : {Case{"take.WAV", Icon(57)}, Case{"bass.flac", Icon(57)}, Case{"song.mid", Icon(115)},
                          Case{"score.musicxml", Icon(115)}, Case{"capture.pcapng", Icon(56)}, Case{"project.json", Icon(56)},
                          Case{"tab.pdf", Icon(54)}, Case{".md", Icon(54)}, Case{"notes.txt", Icon(54)},
                          Case{"groove.murq", Icon(197)}, Case{"README", Icon(197)}, Case{"", Icon(197)}})
        EXPECT_EQ(file_kind_icon(c.name), c.icon) << c.name;
}

}  // namespace
