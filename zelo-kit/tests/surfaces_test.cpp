// Surfaces, cards, rows, tags and the small dialog widgets: the worked examples as tables,
// plus a few clicks driven through real passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "kit_harness.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/cards.hpp"
#include "zelo-kit/components/dialog_widgets.hpp"
#include "zelo-kit/components/menu_clone.hpp"
#include "zelo-kit/components/plates.hpp"
#include "zelo-kit/components/sheet_content.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/dialogs/texts.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;
using zelo_kit::theme::Palette;
using zelo_kit::theme::Tone;
namespace prim = zelo_kit::primitives;

// Stands for a width without a limit in the table below.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

Palette light() { return zelo_kit::theme::default_light_palette(); }
Palette dark() { return zelo_kit::theme::default_dark_palette(); }

// Runs one pass at time t with a root panel around fn and returns its output. Widget state lives
// in the context, so calls with the same context and rising times act like consecutive frames. The
// root panel paints one shape of its own, which the shape counts include.
FrameOutput frame(Context& ctx, double t, std::vector<Event> events, const std::function<void(Ui&)>& fn) {
    return in_pass(ctx, t, std::move(events), [&](Context& c) { show_root(c, fn); });
}

Event move_to(Vec2 p) { return PointerMovedEvent{p}; }
Event button(Vec2 p, bool down) { return PointerButtonEvent{p, PointerButton::primary, down, {}}; }

// Counts over all layers and leaves out NoShape entries, which hold a place in the list without
// painting.
std::size_t shape_count(const FrameOutput& out) {
    std::size_t n = 0;
    for (const auto& layer : out.layers)
        for (const auto& s : layer.shapes)
            if (!std::holds_alternative<NoShape>(s.shape)) ++n;
    return n;
}

TEST(ResolveControlWidth, WorkedCases) {
    // The limit is the available width if finite, and it beats the minimum: with 10 available the
    // minimum of 100 gives way and the floor of 24 decides. Within the limit the minimum raises
    // the preferred width, as 50 to 100 in a row of 500.
    struct Case {
        float avail, preferred, minimum, want;
    } cases[] = {
        {inf, inf, 100, 240},   // nothing finite: max(minimum, 240)
        {inf, inf, 300, 300},
        {inf, 180, 100, 180},   // limit max(minimum, preferred)
        {500, inf, 100, 500},   // fills the row
        {500, 200, 100, 200},
        {10, inf, 100, 24},     // the limit never goes under 24
        {500, 50, 100, 100},    // minimum raises the preferred width
        {500, 50, nan_f, 50},   // a NaN minimum is ignored
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(resolve_control_width_in(c.avail, c.preferred, c.minimum), c.want)
            << c.avail << " " << c.preferred << " " << c.minimum;
}

TEST(LabelTextWidth, PaddingAndGapsAroundTheTextWidths) {
    Context ctx;
    float measured = -1, sum = 0;
    frame(ctx, 0, {}, [&](Ui& ui) {
        const std::vector<std::string> labels = {"Bass", "Backing", "Synth"};
        // The texts have to be measured in the button font, since that is what the widths are
        // compared against.
        auto font = ui.style().font(TextStyle::button);
        for (const auto& l : labels) sum += prim::text_width(ui.painter(), l, font);
        measured = label_text_width(ui, labels);
        // An empty list has neither padding nor gaps, so the result is 0 and not a negative gap.
        EXPECT_EQ(label_text_width(ui, {}), 0);
    });
    // Keeps the comparison below from passing on texts that measured as nothing.
    EXPECT_GT(sum, 0);
    // 7 px padding on both sides of each label, 1 px between neighbours: 100 wide texts give 144.
    EXPECT_NEAR(measured, sum + 14 * 3 + 2, 1e-3);
}

TEST(ToneColours, EachWidgetResolvesItsToken) {
    // Both palettes are run because several mixing amounts differ between light and dark.
    for (const Palette& p : {light(), dark()}) {
        EXPECT_EQ(progress_tone_color(p, Tone::neutral), p.text_muted);
        EXPECT_EQ(progress_tone_color(p, Tone::accent), p.accent);
        EXPECT_EQ(progress_tone_color(p, Tone::danger), p.danger);
        const auto neutral = tone_icon_colors(p, Tone::neutral);
        EXPECT_EQ(neutral.glyph, p.text_muted);
        EXPECT_EQ(neutral.stroke, p.border);
        const auto accent = tone_icon_colors(p, Tone::accent);
        EXPECT_EQ(accent.glyph, p.accent_strong);
        // The dark theme takes a stronger share of the tone, 0.15 against 0.09.
        EXPECT_EQ(accent.fill, prim::mix_color(p.panel, p.accent_strong, p.dark ? 0.15f : 0.09f));
        const auto card = notice_card_colors(p, Tone::warning);
        EXPECT_EQ(card.fill, prim::mix_color(p.surface, p.warning, p.dark ? 0.09f : 0.055f));
        // The border is mixed from the card's finished fill, not from the surface, so a change to
        // the fill moves the border with it.
        EXPECT_EQ(card.border, prim::mix_color(card.fill, p.warning, p.dark ? 0.18f : 0.14f));
        // The neutral tone uses the panel colour as it is, without any mixing.
        EXPECT_EQ(notice_card_colors(p, Tone::neutral).fill, p.panel);
        EXPECT_EQ(status_tag_fill(p, Tone::success).a, 20);
        EXPECT_EQ(card_frame_fill(p), p.dark ? prim::mix_color(p.surface, p.panel, 0.24f) : p.surface);
    }
}

TEST(NoticeCard, DefaultIconsByTone) {
    // Icon 230 gives way to the tone's own icon, where neutral and accent share 132; another
    // number, such as 17, is kept whatever the tone.
    struct Case {
        Tone tone;
        std::uint8_t icon, want;
    } cases[] = {{Tone::neutral, 230, 132}, {Tone::accent, 230, 132}, {Tone::success, 230, 131},
                 {Tone::warning, 230, 133}, {Tone::danger, 230, 134},  {Tone::danger, 17, 17}};
    for (const Case& c : cases) {
        NoticeCardOptions o;
        o.tone = c.tone;
        o.icon = c.icon;
        EXPECT_EQ(notice_card_icon(o), c.want);
    }
}

TEST(NoticeMetrics, WideNarrowAndInlineAction) {
    // The action button is its text plus 22, but at least 76: 60 gives 82, and 30 would give 52
    // and is raised. The close button takes 30 when present and 0 otherwise. An action moves to
    // its own row when the text beside it would get less than 170.
    struct Case {
        float width;
        bool dismissible;
        std::optional<float> action;
        float close_w, action_w;
        bool inline_action, wide;
    } cases[] = {
        // 300 wide, dismissible, a 60 px action: 300 - 60 - 92 = 148 < 170, own row; 240 >= 88 wide.
        {300, true, 60, 30, 82, false, true},
        {110, true, std::nullopt, 30, 0, true, false},  // 110 - 60 = 50 < 88: narrow
        {400, true, 60, 30, 82, true, true},            // 400 - 60 - 92 = 248
        {300, false, 30, 0, 76, true, true},            // short action texts take 76
        {0, false, std::nullopt, 0, 0, true, false},    // width at least 1
    };
    for (const Case& c : cases) {
        const NoticeMetrics m = notice_metrics(c.width, c.dismissible, c.action);
        EXPECT_EQ(m.close_width, c.close_w) << c.width;
        EXPECT_EQ(m.action_width, c.action_w) << c.width;
        EXPECT_EQ(m.action_inline, c.inline_action) << c.width;
        EXPECT_EQ(m.wide, c.wide) << c.width;
    }
    // Without an action the text column reaches the close button.
    const NoticeMetrics plain = notice_metrics(300, true, std::nullopt);
    // Comes to 236: only the close button's 30 is taken off besides the fixed spacing.
    EXPECT_FLOAT_EQ(notice_text_column_width(plain, false), 300 - 20 - 4 - 10 - 30);
    const NoticeMetrics inl = notice_metrics(400, true, 60);
    // An inline action also costs its 82 and a gap of 10, which leaves 400 - 34 - 122 = 244.
    EXPECT_FLOAT_EQ(notice_text_column_width(inl, true), 400 - 20 - 4 - 10 - (30 + 82 + 10));
}

TEST(ProgressBar, SegmentsAndHeader) {
    EXPECT_EQ(progress_segment(true, false, 0.7f, 0).start, 0.35f);  // still while disabled or reduced
    // The resting segment is 0.3 long and centred; the phase of 0.7 has no influence on it.
    EXPECT_FLOAT_EQ(progress_segment(true, false, 0.7f, 0).end, 0.65f);
    EXPECT_EQ(progress_segment(true, true, 0.0f, 0).start, 0);        // enters from the left
    EXPECT_FLOAT_EQ(progress_segment(true, true, 0.0f, 0).end, 0.0f);
    // At the end of the cycle the segment starts at the right edge, so nothing of it is left on
    // the track and the jump back to phase 0 does not show.
    EXPECT_FLOAT_EQ(progress_segment(true, true, 1.0f, 0).start, 1.0f);
    // A determinate bar ignores the phase, and a fraction above 1 is cut to 1.
    EXPECT_FLOAT_EQ(progress_segment(false, true, 0.3f, 1.4f).end, 1.0f);
    // A fraction that is not a number becomes 0, so it cannot reach the layout; the title serves
    // as the id as well.
    const ProgressBarOptions simple = simple_progress_options("Downloading", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(simple.fraction, 0);
    EXPECT_EQ(simple.height, 6);
    EXPECT_EQ(simple.id, Id::from_name("Downloading"));

    Context ctx;
    float plain = 0, valued = 0;
    std::size_t bare_shapes = 0;
    auto out = frame(ctx, 0, {}, [&](Ui& ui) {
        ProgressBarOptions o;
        // A fill this narrow is dropped, so the shape count below sees the track without a fill.
        o.fraction = 0.0001f;  // under half a point: nothing but the track
        o.id = Id::from_name("a");
        plain = show_progress_bar(ui, o).rect.height();
    });
    bare_shapes = shape_count(out);
    frame(ctx, 0, {}, [&](Ui& ui) {
        ProgressBarOptions o;
        o.id = Id::from_name("b");
        o.value_text = "3 of 8";
        valued = show_progress_bar(ui, o).rect.height();
    });
    EXPECT_FLOAT_EQ(plain, 6);        // no header row
    EXPECT_FLOAT_EQ(valued, 16 + 5 + 6);  // the header row takes 16 even with only a value
    EXPECT_EQ(bare_shapes, 2u);       // root fill + track

    // A bar whose caption its caller paints is named by it and draws no header row of its own;
    // a title names the bar as it shows.
    ctx.set_accessibility(true);
    // Draws one bar and returns its accessible name together with its height, since the two must
    // agree: a title adds the header row and makes the bar 27 tall, an access label names it and
    // leaves it at 6.
    const auto bar_named = [&](std::optional<std::string> title, std::optional<std::string> access_label) {
        float height = 0;
        const auto out = frame(ctx, 0, {}, [&](Ui& ui) {
            ProgressBarOptions o;
            o.id = Id::from_name("c");
            o.fraction = 0.68f;
            o.title = title;
            o.access_label = access_label;
            height = show_progress_bar(ui, o).rect.height();
        });
        std::optional<std::string> name;
        for (const auto& n : out.access.nodes)
            if (n.kind == AccessKind::progress_indicator) name = n.label;
        return std::pair{name, height};
    };
    EXPECT_EQ(bar_named(std::nullopt, "Transcribing\u2026"), (std::pair{std::optional<std::string>{"Transcribing\u2026"}, 6.0f}));
    EXPECT_EQ(bar_named("Separating", std::nullopt), (std::pair{std::optional<std::string>{"Separating"}, 16.0f + 5 + 6}));
    // With neither text the bar stays unnamed instead of getting a made-up name.
    EXPECT_EQ(bar_named(std::nullopt, std::nullopt).first, std::nullopt);
}

TEST(RowTextBlock, IconRowsAreAtLeast24Tall) {
    Context ctx;
    frame(ctx, 0, {}, [&](Ui& ui) {
        EXPECT_GE(row_text_block(ui, light(), 5, "A", "", 300), 24);
        // The same text without an icon is lower than 24, which shows that the height above comes
        // from the icon and not from the text.
        EXPECT_LT(row_text_block(ui, light(), 230, "A", "", 300), 24);
        // The icon and its gap take 26 points: 300 - 26 = 274. For 50 that would leave 24, so the
        // floor of 40 applies.
        EXPECT_FLOAT_EQ(row_text_width(300, 5), 274);
        EXPECT_FLOAT_EQ(row_text_width(50, 5), 40);
        const float with_desc = row_text_block(ui, light(), 230, "Title", "Detail", 300);
        const float without = row_text_block(ui, light(), 230, "Title", "", 300);
        EXPECT_GT(with_desc, without + 2);
    });
}

TEST(DialogWidgets, BadgeWidthsScrimAlphaAndHeaderColumn) {
    // The wanted widths fit the label plus 16, another 16 for an icon and 13 for a dot, with a
    // floor of 28: 40 + 16 + 16 + 13 = 85, while a bare label of 4 makes 20 and is raised to 28.
    struct Badge {
        float label;
        bool icon, dot;
        float want;
    } badges[] = {{0, false, false, 28}, {0, false, true, 29}, {40, true, false, 72}, {40, true, true, 85}, {4, false, false, 28}};
    for (const Badge& b : badges) EXPECT_FLOAT_EQ(status_badge_width(b.label, b.icon, b.dot), b.want);

    // The full alpha, 128 dark or 52 light, is scaled by the fade held between 0 and 1. A fade of
    // 0.002 gives 128 * 0.002 = 0.256, which ends up as 0, and NaN counts as invisible.
    struct Scrim {
        bool dark;
        float fade;
        std::uint8_t alpha;
    } scrims[] = {{true, 1, 128}, {false, 1, 52}, {true, 0.5f, 64}, {false, 0.5f, 26}, {true, 1.5f, 128},
                  {true, 0.002f, 0},  {false, -1, 0},  {true, nan_f, 0}};
    for (const Scrim& s : scrims) EXPECT_EQ(scrim_color(s.dark, s.fade).a, s.alpha) << s.fade;
    EXPECT_EQ(scrim_color(true, 1), Color32::from_unmultiplied(8, 10, 14, 128));
    EXPECT_EQ(scrim_color(false, 1), Color32::from_unmultiplied(15, 20, 30, 52));

    // The corner button costs the text column 38 points, 112 against 74; in a narrow dialog the
    // column stops shrinking at 60.
    EXPECT_FLOAT_EQ(dialog_header_column_width(200, true), 74);
    EXPECT_FLOAT_EQ(dialog_header_column_width(200, false), 112);
    EXPECT_FLOAT_EQ(dialog_header_column_width(100, true), 60);
    // A 30-point square set 10 in from the top right: x from 500 - 40 to 500 - 10, y from 50 + 10
    // to 50 + 40.
    const Rect corner = sheet_corner_rect({{100, 50}, {500, 400}});
    EXPECT_EQ(corner, (Rect{{460, 60}, {490, 90}}));

    // NaN yields no fade at all, so a caller can tell it from a real 0; out-of-range numbers are
    // clamped instead.
    EXPECT_FALSE(sheet_fade(nan_f).has_value());
    EXPECT_EQ(*sheet_fade(1.5f), 1);
    EXPECT_EQ(*sheet_fade(-0.2f), 0);
}

TEST(DialogWidgets, ScrimPaintsNothingWhenTinyOrInvisible) {
    Context ctx(bare());
    // A rectangle only 2 points wide or high paints nothing, and neither does a fade so small that
    // its alpha comes out as 0.
    struct Case {
        Rect rect;
        float fade;
        std::size_t shapes;
    } cases[] = {{{{0, 0}, {100, 100}}, 1, 1}, {{{0, 0}, {2, 100}}, 1, 0}, {{{0, 0}, {100, 2}}, 1, 0}, {{{0, 0}, {100, 100}}, 0.002f, 0}};
    for (const Case& c : cases) {
        // Runs without the root panel, so every shape counted comes from the scrim.
        const auto out = in_pass(ctx, 0, {}, [&](Context& cx) { paint_scrim_rect(Painter(cx, {}, Rect::everything()), c.rect, 0, true, c.fade); });
        EXPECT_EQ(shape_count(out), c.shapes);
    }
}

TEST(ModalEntrance, CurveSettlesAtItsTimes) {
    // The three parts run at different speeds from the same start: content is done at 0.13 s, the
    // fade at 0.17 s and the lift at 0.22 s, while the offset falls from 12 to 0 along with the
    // lift.
    const ModalEntrance start = modal_entrance_at(0);
    EXPECT_EQ(start.fade, 0);
    EXPECT_EQ(start.content, 0);
    EXPECT_FLOAT_EQ(start.offset, 12);
    EXPECT_FLOAT_EQ(modal_entrance_at(0.13f).content, 1);
    EXPECT_LT(modal_entrance_at(0.13f).fade, 1);
    EXPECT_FLOAT_EQ(modal_entrance_at(0.17f).fade, 1);
    EXPECT_NEAR(modal_entrance_at(0.22f).lift, 1, 1e-6);
    EXPECT_NEAR(modal_entrance_at(0.22f).offset, 0, 1e-5);
    EXPECT_LT(modal_entrance_at(0.1f).lift, 1);

    // Shown in consecutive passes the entrance goes on; after a pass without it, it replays.
    Context ctx(bare());
    const Id modal = Id::from_name("m");
    ModalEntrance e{};
    in_pass(ctx, 10, {}, [&](Context& c) { e = modal_enter_progress(c, modal, false); });
    EXPECT_EQ(e.fade, 0);
    // A tenth of a second in, the fade is past the middle but not finished.
    in_pass(ctx, 10.1, {}, [&](Context& c) { e = modal_enter_progress(c, modal, false); });
    EXPECT_GT(e.fade, 0.5f);
    // The pass in which the modal is not asked for is what makes the next one count as a new
    // opening.
    in_pass(ctx, 10.2, {}, [](Context&) {});
    in_pass(ctx, 10.3, {}, [&](Context& c) { e = modal_enter_progress(c, modal, false); });
    // Measured from the first pass, 0.3 s would have finished the entrance, so a fade of 0 proves
    // the restart.
    EXPECT_EQ(e.fade, 0);
    // The last argument skips the animation: only 0.1 s after the restart everything is already at
    // its end value.
    in_pass(ctx, 10.4, {}, [&](Context& c) { e = modal_enter_progress(c, modal, true); });
    EXPECT_EQ(e.fade, 1);
    EXPECT_EQ(e.offset, 0);
}

TEST(DialogWidgets, CopyButtonPutsTextOnTheClipboardAndConfirms) {
    Context ctx;
    const Id id = Id::from_name("about").with("copy-info");
    Rect where{};
    bool copied = false;
    auto draw = [&](Ui& ui) {
        copied = copy_button_with_feedback(ui, id, zelo_kit::dialogs::dialog_texts_for(0), "Copy Info", "Murrel Quindle v1.2.0");
        where = ui.min_rect();
    };
    // A first frame only to learn where the button lies; the click needs its position.
    frame(ctx, 1, {}, draw);
    const Vec2 at = where.center();
    // Moving, pressing and releasing arrive in a single pass, and the copy must be reported in
    // that same pass.
    auto out = frame(ctx, 1.1, {move_to(at), button(at, true), button(at, false)}, draw);
    EXPECT_TRUE(copied);
    bool sent = false;
    // The clipboard is reached through a command in the frame's output, so the test checks that
    // command and does not touch the system's clipboard.
    for (const auto& c : out.commands)
        if (auto* t = std::get_if<viewport_command::CopyText>(&c)) sent = t->text == "Murrel Quindle v1.2.0";
    EXPECT_TRUE(sent);
    frame(ctx, 1.2, {}, draw);
    EXPECT_FALSE(copied);  // true only in the frame of the click
    // The label shows "Copied" until 1.8 s after the click.
    const auto labels = [&](double t) {
        const auto out = frame(ctx, t, {}, draw);
        std::vector<std::string> names;
        for (const auto& n : out.access.nodes)
            if (n.kind == AccessKind::button && n.label) names.push_back(*n.label);
        return names;
    };
    // The label is read from the nodes, which the earlier frames did not need.
    ctx.set_accessibility(true);
    // The click was at 1.1, so this is 0.9 s later; the next reading at 3.0 is 1.9 s later and
    // past the limit.
    EXPECT_EQ(labels(2.0), std::vector<std::string>{"Copied"});
    EXPECT_EQ(labels(3.0), std::vector<std::string>{"Copy Info"});
}

TEST(DialogWidgets, LinksOpenOnlyWebAddresses) {
    // While the variable is set, opened addresses end up in this file, which is read back below.
    // The process id in the name keeps parallel runs from sharing it.
    const auto log = std::filesystem::temp_directory_path() / ("zelo-links-" + std::to_string(::getpid()) + ".txt");
    // Lines are compared exactly, so a file left over under the same name must go first.
    std::filesystem::remove(log);
    ::setenv(open_url_log_variable, log.c_str(), 1);
    EXPECT_TRUE(open_web_address("https://example.org/privacy").has_value());
    // Other schemes, a text that looks like a command-line option, an address with a line break in
    // it, and the empty string.
    const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "--help", "https://a\nb", ""};
    for (const char* a : refused) {
        const auto r = open_web_address(a);
        ASSERT_FALSE(r.has_value()) << a;
        EXPECT_TRUE(r.error().describe().starts_with("cannot open address: "));
    }
    Context ctx;
    Rect where{};
    auto draw = [&](Ui& ui) { where = link_label(ui, light(), Id::from_name("link"), "Privacy Policy", "https://example.org/p").rect; };
    frame(ctx, 1, {}, draw);
    EXPECT_GE(where.height(), 18);
    frame(ctx, 1.1, {move_to(where.center()), button(where.center(), true), button(where.center(), false)}, draw);
    ::unsetenv(open_url_log_variable);
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Exactly two lines, in order: the accepted call and the clicked link. A refused address would
    // show up here as an extra line.
    EXPECT_EQ(lines, (std::vector<std::string>{"https://example.org/privacy", "https://example.org/p"}));
    std::filesystem::remove(log);
}

TEST(DialogWidgets, CloseButtonDrawsNothingWhenDisabled) {
    Context ctx(bare());
    // Starts as true, so the false below has to come from the button's return value.
    bool clicked = true;
    const auto out = frame(ctx, 0, {}, [&](Ui& ui) { clicked = dialog_close_button(ui, false, "Close"); });
    EXPECT_FALSE(clicked);
    EXPECT_EQ(shape_count(out), 1u);  // only the root panel
}

TEST(MenuClone, CopiesEveryFieldAndNoneStaysNone) {
    // The fields get distinct values, so that a field missed by the copy shows in the comparison.
    zelo_kit::state::MenuNavigationState nav;
    nav.rows = {{7, true}, {9, false}};
    nav.pass = 12;
    nav.bar = 3;
    nav.pass_width = 240;
    nav.width = 250;
    nav.keyboard = true;
    nav.pending_move = 1;
    const auto copy = clone_menu_navigation(&nav);
    // The result has two layers: the outer one says that the call worked, the inner one whether
    // there was anything to copy. A null source gives a filled outer and an empty inner layer,
    // hence the double dereference below.
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(**copy, nav);
    EXPECT_FALSE(clone_menu_navigation(nullptr)->has_value());
    zelo_kit::state::MenuBarNavigationState bar;
    bar.menus = {{1, true}};
    // A nested value with its own fields, which has to arrive complete as well.
    bar.pending_switch = zelo_kit::state::PendingMenuSwitch{4, true};
    bar.open_next = 5;
    bar.last_pointer = Vec2{3, 4};
    EXPECT_EQ(**clone_menu_bar_navigation(&bar), bar);
    EXPECT_FALSE(clone_menu_bar_navigation(nullptr)->has_value());
}

TEST(NoticeCard, ActionAndCloseReportTheirClicks) {
    Context ctx;
    zelo_kit::fonts::install_fonts(ctx);
    NoticeCardOptions o;
    o.title = "Update ready";
    o.detail = "Version 1.3 was downloaded and verified.";
    o.action = "Install";
    o.close_label = "Dismiss";
    o.tone = Tone::accent;
    o.dismissible = true;
    o.id = Id::from_name("notice");
    NoticeCardResponse r;
    auto draw = [&](Ui& ui) {
        // A child area 400 wide and away from the origin; the card fills its width, so positions
        // must be taken from the card's rectangle and not from the window.
        Ui col = ui.child({{20, 20}, {420, 400}}, Layout::top_down());
        r = notice_card(col, o);
    };
    frame(ctx, 0, {}, draw);
    const Rect card = r.response.rect;
    EXPECT_NEAR(card.width(), 400, 0.5);
    EXPECT_FALSE(r.action_clicked || r.dismissed);
    // The close button sits 13 px inside the right edge, the action button just left of it.
    const Vec2 close{card.max.x - 13 - 12, card.min.y + 10 + 12};
    // The pointer rests on the button for one frame before the press, as it would with a real
    // mouse.
    frame(ctx, 0.1, {move_to(close)}, draw);
    frame(ctx, 0.2, {button(close, true), button(close, false)}, draw);
    EXPECT_TRUE(r.dismissed);
    // The two buttons are neighbours, so this also shows that the click does not spill over to the
    // action.
    EXPECT_FALSE(r.action_clicked);
}

}  // namespace
