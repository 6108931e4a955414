// Window chrome regions, status bar layout, mixer strip ballistics and fader mapping, and the
// dialog content bodies' rules, as tables of the worked examples.
#include <gtest/gtest.h>

#include "kit_harness.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/dialog_content.hpp"
#include "zelo-kit/components/mixer_strip.hpp"
#include "zelo-kit/components/status_bar.hpp"
#include "zelo-kit/components/window_chrome.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;
using zelo_kit::theme::Tone;
using D = ResizeDirection;

// One table drives two checks: the direct point test and the list of regions published for the
// window. Both must give the same answer, or the cursor shown would not match the edge that is
// really dragged.
TEST(WindowChrome, ResizeZonesOfTheContentRect) {
    const Rect c{{0, 0}, {800, 600}};
    // An empty want means the point lies in no zone. For (793, 300) the right edge is 800 - 793 =
    // 7 points away, so it is still east. One point further in, at 792, the distance is 8 and the
    // zone ends.
    struct Case {
        Vec2 p;
        std::optional<D> want;
    } cases[] = {
        {{5, 20}, D::west},         // in the 7-point edge, below the 12-point corner
        {{10, 20}, std::nullopt},   // 10 in is past the edge band
        {{10, 10}, D::north_west},
        {{12, 12}, D::north_west},  // boundaries count
        {{790, 5}, D::north_east},  {{790, 595}, D::south_east}, {{5, 595}, D::south_west},
        {{400, 7}, D::north},       {{400, 8}, std::nullopt},    {{400, 593}, D::south},
        {{793, 300}, D::east},      {{792, 300}, std::nullopt},  {{400, 300}, std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(resize_direction_at(c, k.p), k.want) << k.p.x << "," << k.p.y;
    EXPECT_EQ(resize_cursor(D::west), CursorIcon::resize_horizontal);
    EXPECT_EQ(resize_cursor(D::south), CursorIcon::resize_vertical);
    EXPECT_EQ(resize_cursor(D::north_east), CursorIcon::resize_nesw);
    EXPECT_EQ(resize_cursor(D::south_east), CursorIcon::resize_nwse);
    // The published zones agree with the test at every point the hit test would see.
    const auto zones = resize_zone_regions(c);
    for (const Case& k : cases) {
        std::optional<WindowRegion> hit;
        // The walk starts from the last region, so where two overlap the later one wins. The point
        // (790, 5) is within 7 of the top edge, yet also within 12 of both sides of the corner,
        // and must come out as north_east.
        for (auto it = zones.rbegin(); it != zones.rend() && !hit; ++it)
            if (it->rect.contains(k.p)) hit = it->region;
        // The expected direction goes through resize_region before the comparison, and a point
        // without a direction must hit no region at all.
        EXPECT_EQ(hit, k.want ? std::optional(resize_region(*k.want)) : std::nullopt) << k.p.x << "," << k.p.y;
    }
}

// Each call of frame runs one whole frame: the controls are laid out first, then
// window_frame_resize runs over the same context. The first frame has no input and exists to learn
// where the lights are, as the later pointer positions are computed from their rectangles.
TEST(WindowChrome, ControlsKeepTheirRectFromResizeAndActOnTheWindow) {
    Context ctx;
    zelo_kit::fonts::install_fonts(ctx);
    Rect group{};
    bool closed = false;
    auto frame = [&](std::vector<Event> events, bool maximized) {
        RawInput raw;
        raw.events = std::move(events);
        raw.screen_rect = {{0, 0}, {800, 600}};
        raw.maximized = maximized;
        raw.time = 1;
        return ctx.run(std::move(raw), [&](Context& c) {
            show_root(c, [&](Ui& ui) {
                // The strip for the lights is 67 points wide and touches the top-right corner of
                // the 800-point window, so it competes with the resize zones there.
                Ui right = ui.child({{733, 0}, {800, 26}}, Layout::left_to_right(Align::center));
                // Assigned anew in each frame, so after a call closed tells about that frame
                // alone.
                closed = window_controls(right, zelo_kit::theme::visuals_colors(c), maximized, true, window_control_labels(0));
                group = right.min_rect();
            });
            window_frame_resize(c);
        });
    };
    frame({}, false);
    const auto rects = window_control_rects(group);
    EXPECT_FLOAT_EQ(rects[0].min.x, group.min.x - 3.5f);  // the rects reach 3.5 beyond the allocation
    EXPECT_FLOAT_EQ(rects[2].max.x, group.max.x + 3.5f);
    // The top-right corner zone lies under the close light: no resize cursor there.
    const Vec2 close = rects[2].center();
    auto out = frame({PointerMovedEvent{close}}, false);
    EXPECT_EQ(out.cursor, CursorIcon::standard);
    // This point is 5 from the right edge and far below the lights, which shows that the zones
    // work where no control is in the way. The next frame repeats it maximized to show the zones
    // gone.
    out = frame({PointerMovedEvent{{795, 300}}}, false);
    EXPECT_EQ(out.cursor, CursorIcon::resize_horizontal);
    out = frame({PointerMovedEvent{{795, 300}}}, true);  // maximized: no zones
    EXPECT_EQ(out.cursor, CursorIcon::standard);
    EXPECT_TRUE(out.window_regions.empty());
    // The maximize light asks for the opposite state; close is left to the caller.
    const Vec2 maxi = rects[1].center();
    frame({PointerMovedEvent{maxi}}, true);
    // The pointer arrived in the frame before. Press and release then share one frame, and that
    // must still count as a full click.
    out = frame({PointerButtonEvent{maxi, PointerButton::primary, true, {}}, PointerButtonEvent{maxi, PointerButton::primary, false, {}}},
                true);
    // Asserted rather than expected, because the next line reads the first command and would be
    // out of bounds on an empty list.
    ASSERT_EQ(out.commands.size(), 1u);
    EXPECT_FALSE(std::get<viewport_command::Maximize>(out.commands[0]).maximized);
    frame({PointerMovedEvent{close}}, false);
    out = frame({PointerButtonEvent{close, PointerButton::primary, true, {}}, PointerButtonEvent{close, PointerButton::primary, false, {}}},
                false);
    EXPECT_TRUE(closed);
    // The click on close sets the returned flag and sends no command, so a caller that ignores the
    // flag keeps its window open.
    EXPECT_TRUE(out.commands.empty());
    EXPECT_EQ(window_control_labels(5).minimize, "Minimieren");
    EXPECT_EQ(window_control_light(WindowControl::close, true, false), Color32::rgb(0xFF, 0x5F, 0x57));
    EXPECT_EQ(window_control_light(WindowControl::maximize, false, false), Color32::rgb(0x55, 0x55, 0x5C));
    // The channels are premultiplied: alpha 204 of 255 is 80 %, so the stored 203 stands for a red
    // of about 254.
    EXPECT_EQ(window_control_light(WindowControl::minimize, true, true), Color32::premultiplied(203, 150, 37, 204));
}

TEST(StatusBar, TrailingTextToneAndGeometry) {
    StatusBarOptions o;
    o.trailing_parts = {"44.1 kHz", "120 BPM", "E minor"};
    EXPECT_EQ(status_trailing_text(o), "44.1 kHz \u00B7 120 BPM \u00B7 E minor");
    // The parts are still set at this point. A given text replaces them and is not joined to them.
    o.trailing_text = "given";
    EXPECT_EQ(status_trailing_text(o), "given");
    const auto p = zelo_kit::theme::default_light_palette();
    EXPECT_EQ(status_tone_style(p, Tone::neutral).icon, 230);
    EXPECT_EQ(status_tone_style(p, Tone::success).icon, 139);
    EXPECT_EQ(status_tone_style(p, Tone::danger).icon, 134);
    const Rect bar{{0, 0}, {600, 29}};
    // The arguments after the bar are the width of the trailing text, the width of the status text
    // and whether the status is drawn as a pill. The bar is 600 wide, so a trailing text of 100
    // stays below the limit of half the bar and keeps its full width.
    const auto dot = status_bar_geometry(bar, 100, 80, false);
    EXPECT_EQ(dot.text_start, 14);  // the dot's text starts 14 in, a pill's 26
    EXPECT_EQ(dot.right_width, 100);
    EXPECT_EQ(dot.gap, 8);
    const auto pill = status_bar_geometry(bar, 100, 80, true);
    EXPECT_EQ(pill.text_start, 26);
    EXPECT_EQ(pill.pill_width, 8 + 80 + 26);
    // The trailing text asks for 900, but half of the 600-point bar is 300, so it is cut there and
    // the status text keeps its share.
    EXPECT_EQ(status_bar_geometry(bar, 900, 80, false).right_width, 300);  // never more than half
    // The trailing text is first capped to half of 40, which is 20. At most 20 points remain for
    // the pill, so its width becomes 0 instead of a sliver.
    EXPECT_EQ(status_bar_geometry({{0, 0}, {40, 29}}, 30, 80, true).pill_width, 0);  // under 21: no pill
}

// The rows fit twelve segments that light at the middle of their share, (i + 0.5) / 12. At level
// 0.9 segment 10 lights, since 10.5 / 12 = 0.875, while segment 11 needs about 0.958, so 11 are
// lit. The level 1 / 24 is exactly the first threshold and counts as reached; 0.04 is just below
// it.
TEST(MixerStrip, MeterSegmentsByLevel) {
    struct Case {
        float level;
        int lit;
    } cases[] = {{0.9f, 11}, {1.0f, 12}, {0.04f, 0}, {1.0f / 24, 1}, {0.5f, 6}};
    for (const Case& c : cases) {
        int n = 0;
        for (int i = 0; i < meter_segments; ++i) n += meter_segment_lit(i, c.level, true);
        EXPECT_EQ(n, c.lit) << c.level;
        // Segment 0 has the lowest threshold, so it is the one that would light first if the
        // inactive flag were ignored.
        EXPECT_FALSE(meter_segment_lit(0, c.level, false));  // an inactive strip lights nothing
    }
    EXPECT_GT(meter_threshold(10), 0.85f);  // segments 10 and 11 light in danger
    // Together with the line above this places the change of colour between two segments: 9 is the
    // last one below 0.85 and 10 the first one above it.
    EXPECT_LT(meter_threshold(9), 0.85f);
    // On a short track the segments keep 2 points and the upper ones reach above it.
    const Rect small{{0, 0}, {40, 40}};
    EXPECT_FLOAT_EQ(meter_segment_rect(small, 0).height(), 2);
    EXPECT_LT(meter_segment_rect(small, 11).min.y, small.min.y + 7);
}

TEST(MixerStrip, FaderMappingValueTextAndLimits) {
    // The fader spans y from 100 to 200, and y grows downwards while the value grows upwards. For
    // y = 140 the share is (200 - 140) / 100 = 0.6, and 0.6 of the range 0 to 2 is 1.2.
    const Rect f{{0, 100}, {40, 200}};
    EXPECT_FLOAT_EQ(fader_value_at(100, f, 0, 2), 2);   // top is max
    EXPECT_FLOAT_EQ(fader_value_at(200, f, 0, 2), 0);   // bottom is min
    EXPECT_FLOAT_EQ(fader_value_at(140, f, 0, 2), 1.2f);  // 40 % from the top
    EXPECT_FLOAT_EQ(fader_value_at(20, f, 0, 2), 2);    // clamped
    // A maximum that is below the minimum, or not a number, is replaced by the minimum plus
    // 0.0001. The range therefore stays above zero, and a position can be divided by it.
    EXPECT_FLOAT_EQ(effective_strip_max(1, 0.5f), 1.0001f);
    EXPECT_FLOAT_EQ(effective_strip_max(0, std::nanf("")), 0.0001f);
    EXPECT_EQ(strip_value_text(0.125f), "12%");  // 12.5 ties to even
    // 37.5 is a tie as well, and its even neighbour is 38. The two ties go in opposite directions,
    // which tells this rule apart from rounding halves up or down.
    EXPECT_EQ(strip_value_text(0.375f), "38%");
    EXPECT_EQ(strip_value_text(1.2f), "120%");
    // The label colour follows the brightness of the fill: white on a dark blue, near-black on a
    // bright yellow.
    EXPECT_EQ(strip_toggle_label_color(Color32::rgb(20, 40, 200)), Color32::white());
    EXPECT_EQ(strip_toggle_label_color(Color32::rgb(250, 200, 40)), Color32::rgb(0x10, 0x12, 0x18));
}

TEST(MixerStrip, FillsItsSizeAndReportsSolo) {
    Context ctx;
    zelo_kit::fonts::install_fonts(ctx);
    // The test finds the buttons and the fader through the access nodes, so the accessibility
    // output has to be on before the first frame.
    ctx.set_accessibility(true);
    float value = 1.0f;
    MixerStripResult r;
    Rect strip{};
    FrameOutput out;
    double t = 1;
    auto frame = [&](std::vector<Event> events, Modifiers mods = {}) {
        RawInput raw;
        raw.events = std::move(events);
        // The clock moves on by half a second before the frame runs, so the first frame is at 1.5.
        raw.time = t += 0.5;
        raw.modifiers = mods;
        out = ctx.run(std::move(raw), [&](Context& c) {
            show_root(c, [&](Ui& ui) {
                MixerStripOptions o;
                o.id = 7;
                o.name = "Bass";
                o.value = &value;
                o.max = 2;
                o.default_value = 1;
                o.width = 80;
                o.height = 300;
                // Solo being false does not hide its button: the strip shows it unpressed, and the
                // node check below expects selected to be false and not absent. Mute is true so
                // that both states are covered.
                o.solo = false;
                o.mute = true;
                o.solo_tooltip = "Solo this stem";
                o.mute_tooltip = "Mute this stem";
                // The column offers 180 by 380 points, more than the strip asks for. A strip that
                // filled the space it was offered would fail the size checks.
                Ui col = ui.child({{20, 20}, {200, 400}}, Layout::top_down());
                r = mixer_strip(col, o);
                strip = col.min_rect();
            });
        });
    };
    frame({});
    EXPECT_NEAR(strip.width(), 80, 0.5);
    EXPECT_NEAR(strip.height(), 300, 0.5);
    // The one-letter buttons are toggle buttons named by their hover texts (no names given),
    // tell their strip and their pressed state.
    const AccessNode* solo_node = nullptr;
    for (const char* name : {"Solo this stem", "Mute this stem"}) {
        const AccessNode* node = nullptr;
        for (const auto& n : out.access.nodes)
            if (n.label == std::optional<std::string>(name)) node = &n;
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->kind, AccessKind::toggle_button) << name;
        EXPECT_EQ(node->description, std::optional<std::string>("Bass")) << name;
        // Just the mute label starts with M, and mute is the one that was passed as true.
        EXPECT_EQ(node->selected, std::optional<bool>(name[0] == 'M')) << name;
        // This points into the nodes of out, which the next call of frame replaces. It must be
        // used before then.
        if (name[0] == 'S') solo_node = node;
    }
    // The fader tells its value as the value's text: a description that changed with each
    // step would be spoken beside the value.
    const AccessNode* fader = nullptr;
    for (const auto& n : out.access.nodes)
        if (n.kind == AccessKind::slider) fader = &n;
    ASSERT_NE(fader, nullptr);
    // The percentage is of 1.0 and not of the range: with a maximum of 2 a value of 1 reads 100%,
    // and the fader stands halfway.
    EXPECT_EQ(fader->value_text, std::optional<std::string>("100%"));
    EXPECT_FALSE(fader->description);
    // Solo and mute report clicks and never change the caller's state.
    const Vec2 solo = solo_node->rect.center();
    EXPECT_LT(solo.y, strip.max.y);
    frame({PointerMovedEvent{solo}});
    frame({PointerButtonEvent{solo, PointerButton::primary, true, {}}, PointerButtonEvent{solo, PointerButton::primary, false, {}}});
    EXPECT_TRUE(r.solo_clicked);
    // The result is overwritten by each frame, so both flags describe the frame of the click, and
    // the click must reach the one button under the pointer.
    EXPECT_FALSE(r.mute_clicked);
}

TEST(MixerStrip, BadgeRowKeepsTheStripSizeAndCentresItsPill) {
    struct Case {
        Rect row;
        float text_width;
        bool compact;
        Rect pill;
    };
    // The pill is the text plus 10 points, or plus 8 when compact, centred in the row. The first
    // row gives 22 + 10 = 32 and starts at 10 + (60 - 32) / 2 = 24. The compact one gives 30 and
    // starts at 25. In the last row 40 + 10 is more than 20, so the pill takes the row's whole
    // width.
    const Case cases[] = {
        {Rect::from_min_size({10, 100}, {60, 16}), 22, false, Rect::from_min_size({24, 100}, {32, 16})},
        {Rect::from_min_size({10, 100}, {60, 14}), 22, true, Rect::from_min_size({25, 100}, {30, 14})},
        {Rect::from_min_size({0, 0}, {20, 16}), 40, false, Rect::from_min_size({0, 0}, {20, 16})},  // never wider than the row
    };
    for (const Case& c : cases) {
        const Rect r = strip_badge_rect(c.row, c.text_width, c.compact);
        EXPECT_NEAR(r.min.x, c.pill.min.x, 1e-4);
        EXPECT_NEAR(r.max.x, c.pill.max.x, 1e-4);
        EXPECT_NEAR(r.min.y, c.pill.min.y, 1e-4);
        EXPECT_NEAR(r.max.y, c.pill.max.y, 1e-4);
    }
    // A master-like strip: badge and one reset toggle, compact and not, fills exactly its size.
    for (const bool compact : {false, true}) {
        // A new context for each variant, so no layout or widget state of the first strip carries
        // over into the second, which uses the same id.
        Context ctx;
        zelo_kit::fonts::install_fonts(ctx);
        float value = 1.0f;
        Rect strip{};
        MixerStripResult r;
        // The strip and the result are overwritten by each pass, so the checks below see the
        // second frame, once a first layout has already run.
        for (int pass = 0; pass < 2; ++pass) {
            RawInput raw;
            raw.time = 1 + pass;
            ctx.run(std::move(raw), [&](Context& c) {
                show_root(c, [&](Ui& ui) {
                    MixerStripOptions o;
                    o.id = 9;
                    o.name = "Master";
                    o.value = &value;
                    o.max = 2;
                    o.width = 84;
                    o.height = compact ? 150 : 260;
                    o.compact = compact;
                    o.toggle = false;
                    o.toggle_label = "Reset";
                    o.badge = "0 dB";
                    o.badge_lit = true;
                    Ui col = ui.child({{20, 20}, {200, 400}}, Layout::top_down());
                    r = mixer_strip(col, o);
                    strip = col.min_rect();
                });
            });
        }
        EXPECT_NEAR(strip.width(), 84, 0.5) << compact;
        EXPECT_NEAR(strip.height(), compact ? 150 : 260, 0.5) << compact;
        // No input was sent, so merely drawing the strip must not report a change.
        EXPECT_FALSE(r.value_changed);
    }
}

TEST(DialogContent, ToastDetailsAboutTextsAndFooterRules) {
    // Both the carriage returns and the empty line between the two texts are dropped, so a detail
    // with Windows line ends shows no blank rows.
    EXPECT_EQ(toast_detail_lines("first\r\n\r\nsecond\r\n"), (std::vector<std::string_view>{"first", "second"}));
    EXPECT_TRUE(toast_detail_lines("").empty());
    EXPECT_EQ(toast_icon(Tone::success), 131);
    EXPECT_EQ(toast_icon(Tone::accent), 132);
    AboutInfo info;
    info.version = "1.4.2";
    EXPECT_EQ(about_version_badge_text(info), "v1.4.2");
    EXPECT_EQ(about_channel_line(info, "Official Direct Release", "Linux \u00B7 x86_64"),
              "Official Direct Release \u00B7 Linux \u00B7 x86_64");
    // Until here the channel was empty and the given default took its place. A channel that is set
    // replaces that default and leaves the platform part alone.
    info.channel = "Beta";
    EXPECT_EQ(about_channel_line(info, "Official Direct Release", "Linux"), "Beta \u00B7 Linux");
    // The badge is its text plus 16 points, followed by a gap of 8 and the 200 points beside it:
    // 400 - 264 leaves 136, so the row is indented by 68.
    EXPECT_FLOAT_EQ(about_version_indent(400, 40, 200), (400 - (56 + 8 + 200)) / 2.0f);
    // The same 264 points don't fit into 100. The indent stops at 0, as a negative one would push
    // the row out on the left.
    EXPECT_FLOAT_EQ(about_version_indent(100, 40, 200), 0);
    // A text of 4 would give a badge of 20, but it is never narrower than 28, so the indent is
    // (400 - 236) / 2 = 82.
    EXPECT_FLOAT_EQ(about_version_indent(400, 4, 200), (400 - (28 + 8 + 200)) / 2.0f);
    // The text and the button need 250 + 100 = 350 points, which 300 can't hold in one line. With
    // 400 below they fit side by side.
    EXPECT_TRUE(about_footer_stacks(300, 250, 100, true));
    EXPECT_FALSE(about_footer_stacks(300, 250, 100, false));  // no button: one line
    EXPECT_FALSE(about_footer_stacks(400, 250, 100, true));
    const auto& texts = zelo_kit::dialogs::dialog_texts_for(0);
    EXPECT_EQ(shortcuts_empty_message(texts, "zoom"), "No shortcuts match \u201Czoom\u201D.");
    // The row is cut to the clip: -10 becomes 0 and 150 becomes 100. The right edge is not a
    // number and takes the clip's edge instead of passing on, since such a value would make later
    // comparisons with the rectangle false.
    const Rect clip = shortcut_row_clip({{0, 0}, {100, 100}}, {{-10, 50}, {std::nanf(""), 150}});
    EXPECT_EQ(clip, (Rect{{0, 50}, {100, 100}}));
}

TEST(DialogContent, ToastReportsItsCloseOnlyInTheFrameOfTheClick) {
    Context ctx;
    zelo_kit::fonts::install_fonts(ctx);
    const auto p = zelo_kit::theme::default_light_palette();
    ToastItem item{std::nullopt, std::string("Undo"), "Note deleted", 9, Tone::neutral, true};
    std::vector<ToastEvent> events;
    Rect card{};
    double t = 1;
    auto frame = [&](std::vector<Event> e) {
        RawInput raw;
        raw.events = std::move(e);
        raw.time = t += 0.5;
        // Emptied before each frame, so the list holds what that frame reported. Otherwise the
        // click would still be in it at the last check.
        events.clear();
        ctx.run(std::move(raw), [&](Context& c) {
            show_root(c, [&](Ui& ui) {
                Ui col = ui.child({{10, 10}, {400, 300}}, Layout::top_down());
                toast_card_content(col, {p, 360, item, 4, events, "Dismiss"});
                card = col.min_rect();
            });
        });
    };
    frame({});
    EXPECT_NEAR(card.width(), 360, 0.5);
    // The close button sits against the right edge, inside the 10 px margin.
    const Vec2 close{card.max.x - 10 - 12, card.min.y + 11 + 12};
    frame({PointerMovedEvent{close}});
    frame({PointerButtonEvent{close, PointerButton::primary, true, {}}, PointerButtonEvent{close, PointerButton::primary, false, {}}});
    // The 4 handed to the card comes back in the event, which is how the caller tells which toast
    // was closed.
    EXPECT_EQ(events, (std::vector<ToastEvent>{{1, 4}}));
    frame({});
    EXPECT_TRUE(events.empty());  // only in the frame of the click

}

// Clicks, a double-click and a Shift drag on the fader, found through its access node.
TEST(MixerStrip, FaderClicksResetAndFineDrag) {
    Context ctx(bare());
    zelo_kit::fonts::install_fonts(ctx);
    ctx.set_accessibility(true);
    float value = 1.0f;
    bool enabled = true;
    MixerStripResult r;
    FrameOutput out;
    double t = 1;
    auto frame = [&](std::vector<Event> events, Modifiers mods = {}) {
        RawInput raw;
        raw.events = std::move(events);
        // Steps of 0.05 seconds keep two clicks in a row within the double-click time: a click
        // takes two frames, so the presses are 0.1 seconds apart. Steps that must stay single
        // clicks add a whole second to the clock first.
        raw.time = t += 0.05;
        raw.modifiers = mods;
        out = ctx.run(std::move(raw), [&](Context& c) {
            show_root(c, [&](Ui& ui) {
                MixerStripOptions o;
                o.id = 3;
                o.name = "Bass";
                o.value = &value;
                o.max = 2;
                o.default_value = 1;
                o.width = 80;
                o.height = 300;
                o.enabled = enabled;
                Ui col = ui.child({{20, 20}, {200, 400}}, Layout::top_down());
                r = mixer_strip(col, o);
            });
        });
    };
    frame({});
    Rect fader{};
    // Both the label and the kind are compared, so another node that carries the strip's name is
    // not taken for the fader.
    for (const auto& n : out.access.nodes)
        if (n.label == std::optional<std::string>("Bass") && n.kind == AccessKind::slider) fader = n.rect;
    // This also ends the test when no fader was found, because its rectangle is then still empty
    // and the positions below would mean nothing.
    ASSERT_GT(fader.height(), 100) << "the fader reports itself with its rectangle";
    const auto at = [&](float from_top) { return Vec2{fader.center().x, fader.min.y + from_top * fader.height()}; };
    const auto click = [&](Vec2 p, Modifiers m = {}) {
        frame({PointerMovedEvent{p}});
        frame({PointerButtonEvent{p, PointerButton::primary, true, m}, PointerButtonEvent{p, PointerButton::primary, false, m}});
    };

    struct Case {
        float from_top;
        float expect;
        bool changed;
    };
    // Each row starts from the value the row before left behind, so the order matters: the second
    // click at 0.4 finds 1.2 already set and must report no change. At 0.998 the plain share would
    // give 0.004, but exactly 0 is expected, so the result is snapped near the end.
    const Case cases[] = {{0.0f, 2.0f, true}, {0.4f, 1.2f, true}, {0.4f, 1.2f, false}, {0.998f, 0.0f, true}};
    for (const Case& c : cases) {
        t += 1;  // far apart: no double-click
        click(at(c.from_top));
        EXPECT_FLOAT_EQ(value, c.expect) << c.from_top;
        EXPECT_EQ(r.value_changed, c.changed) << c.from_top;
    }

    // A double-click jumps to the pointer with its first click, then resets to the default.
    t += 1;
    click(at(0.1f));
    EXPECT_FLOAT_EQ(value, 1.8f);
    // These presses come 0.1 seconds after the first ones at the same place, which makes it a
    // double-click. The result is the default of 1 and not the 1.8 under the pointer.
    click(at(0.1f));
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_TRUE(r.value_changed);

    // Shift: one fader height upwards raises the value by a quarter of the range.
    t += 1;
    // The strip works on this variable through a pointer, so the next frame starts from 0.5. A
    // plain press at 0.9 would jump to 0.2; with Shift the value must stay, or the drag would end
    // near 0.7 instead of 1.0.
    value = 0.5f;
    const Vec2 start = at(0.9f);
    frame({PointerMovedEvent{start}});
    frame({PointerButtonEvent{start, PointerButton::primary, true, shift}}, shift);
    // The positions are measured from the start and not from the last step. The drag begins at 0.9
    // of the height and ends a tenth above the fader, so it has to go on outside the rectangle. A
    // quarter of the range of 2 is 0.5, or 0.05 for each of the ten steps.
    for (int i = 1; i <= 10; ++i) frame({PointerMovedEvent{start - Vec2{0, fader.height() * 0.1f * float(i)}}}, shift);
    frame({PointerButtonEvent{start - Vec2{0, fader.height()}, PointerButton::primary, false, shift}}, shift);
    EXPECT_NEAR(value, 1.0f, 0.011f);

    // Disabled: clicks change nothing.
    enabled = false;
    t += 1;
    // The top would set the value to 2 if the strip still took input.
    click(at(0.0f));
    EXPECT_NEAR(value, 1.0f, 0.011f);
    EXPECT_FALSE(r.value_changed);
}

// A category chip filters by its group; a second click on it clears the filter.
TEST(DialogContent, ShortcutChipClicksSetAndClearTheFilter) {
    Context ctx(bare());
    zelo_kit::fonts::install_fonts(ctx);
    ctx.set_accessibility(true);
    const std::vector<ShortcutCategory> categories = {{"Playback", 104}, {"Edit", 115}, {"File", 50}};
    // The filter holds a position in the category list. Position 0 is a real filter, so clearing
    // must give the empty state and not zero.
    std::optional<std::uint64_t> filter;
    bool changed = false;
    FrameOutput out;
    double t = 1;
    auto frame = [&](std::vector<Event> events) {
        RawInput raw;
        raw.events = std::move(events);
        raw.time = t += 0.5;
        // Reset before the frame, so a true afterwards was set by the chips in this very frame.
        changed = false;
        out = ctx.run(std::move(raw), [&](Context& c) {
            show_root(c, [&](Ui& ui) {
                Ui row = ui.child({{10, 10}, {600, 60}}, Layout::left_to_right(Align::center));
                shortcut_category_chips(row, categories, filter, changed);
            });
        });
    };
    frame({});
    const auto chip_at = [&](const std::string& label) {
        for (const auto& n : out.access.nodes)
            if (n.label == label) return n.rect.center();
        // A lambda that returns a value can't use the ASSERT macros, which return nothing. The
        // failure is recorded instead and the origin is returned.
        ADD_FAILURE() << label << " has no node";
        return Vec2{};
    };
    struct Step {
        std::string chip;
        std::optional<std::uint64_t> filter;
    };
    // From Edit to File the filter switches directly, without a click to clear it first. The
    // second click on File is 1.5 seconds after the first, so it counts as a click of its own.
    const Step steps[] = {{"Edit", 1}, {"File", 2}, {"File", std::nullopt}, {"Playback", 0}};
    for (const Step& s : steps) {
        // The chip is looked up again in each step, from the nodes of the latest frame, so a
        // layout that shifts with the chosen chip can't make the click miss.
        const Vec2 p = chip_at(s.chip);
        frame({PointerMovedEvent{p}});
        frame({PointerButtonEvent{p, PointerButton::primary, true, {}}, PointerButtonEvent{p, PointerButton::primary, false, {}}});
        EXPECT_TRUE(changed) << s.chip;
        EXPECT_EQ(filter, s.filter) << s.chip;
        frame({});
        EXPECT_FALSE(changed) << "reported only in the frame of the click";
    }
}

}  // namespace
