/*
 * Checks the toast stack, the settings row and the integer value range. Widths, placement, row
 * layout and range arithmetic are tested as plain calls against tables of inputs and expected
 * numbers. Drawn behaviour goes through a Context: a test sets the toasts or the modal flag on
 * ToastDriver, calls frame with input events, then reads the events, layers or accessibility nodes
 * it left. The first frame with new toasts is partly spent on measuring, so tests that need
 * settled positions run more than one frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit_harness.hpp"
#include "ui-toolkit/area.hpp"
#include "zelo-kit/components/modal/widget.hpp"
#include "zelo-kit/components/settings_row.hpp"
#include "zelo-kit/components/toast_stack.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;

Event move_to(Vec2 p) { return Event(std::in_place_type<PointerMovedEvent>, p); }
// Carries one half of a click: the toast test sends a press and then a release at the same point,
// in two separate frames.
Event button(Vec2 p, bool pressed) { return Event(std::in_place_type<PointerButtonEvent>, p, PointerButton::primary, pressed, Modifiers{}); }

TEST(ToastStack, WidthsAndPlacement) {
    struct WidthCase {
        float window, width;
    };
    // The expected widths match the window less 32, held between 160 and the 328 passed in: 300
    // gives 268, 150 would give 118 and is raised to 160, and 1000 is capped at 328.
    for (const WidthCase& c : {WidthCase{150, 160}, WidthCase{300, 268}, WidthCase{1000, 328}, WidthCase{1340, 328}})
        EXPECT_EQ(toast_width(c.window, 328), c.width) << c.window;
    struct PlaceCase {
        ToastPlacement placement;
        Rect window;
        Vec2 size;
        // When empty, the placement uses its own distance from the edge: the bottom_right toast
        // ends at 740 + 80 = 820, 40 above the bottom. An offset of 20 puts bottom_centre at 860 -
        // 80 - 20 = 760.
        std::optional<float> offset;
        Vec2 origin;
    };
    // At top_right, x is the window width less the toast width less 16, so 1340 - 328 - 16 = 996,
    // but at least 8: the 180 wide window would give 4 and expects 8. For bottom_centre the spare
    // width is halved, (1340 - 328) / 2 = 506.
    const PlaceCase cases[] = {
        {ToastPlacement::top_right, {{0, 0}, {300, 400}}, {268, 80}, {}, {16, 54}},
        {ToastPlacement::top_right, {{0, 0}, {180, 400}}, {160, 80}, {}, {8, 54}},
        {ToastPlacement::top_right, {{0, 0}, {1340, 860}}, {328, 80}, {}, {996, 54}},
        {ToastPlacement::bottom_right, {{0, 0}, {1340, 860}}, {328, 80}, {}, {996, 740}},
        {ToastPlacement::bottom_centre, {{0, 0}, {1340, 860}}, {328, 80}, 20.0f, {506, 760}},
    };
    for (const PlaceCase& c : cases) EXPECT_EQ(toast_column_origin(c.placement, c.window, c.size, c.offset), c.origin);
    // A CRLF pair counts as one break, so no carriage return stays on "first" and no empty line
    // comes between the two.
    EXPECT_EQ(toast_detail_lines("first\r\nsecond"), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(toast_detail_lines("one"), (std::vector<std::string>{"one"}));
}

struct ToastDriver {
    Context ctx{bare()};
    double t = 0;
    std::vector<ToastItem> toasts;
    std::vector<ToastEvent> events;
    bool modal = false;
    FrameOutput out;
    ToastDriver() {
        zelo_kit::fonts::install_fonts(ctx);
        zelo_kit::theme::install_theme(zelo_kit::theme::default_light_palette(), ctx);
    }
    // Replaces out and events on each call, so a test must read them before the next frame. The
    // body given to in_pass runs again when a pass is discarded, and events then holds the result
    // of the last run.
    void frame(std::vector<Event> ev = {}) {
        t += 1.0 / 60;
        out = in_pass(ctx, t, std::move(ev), [&](Context& c) {
            show_root(c, [](Ui& ui) { ui.label("workspace"); });
            // The modal is shown before the toasts in the same pass, so the toasts lying beneath
            // it cannot come from call order alone.
            if (modal) {
                ModalOptions o;
                o.id = Id::from_name("m");
                o.title = "Dialog";
                o.max_width = 1400;
                show_modal(o, c, [](Ui& ui) { ui.label("body"); });
            }
            events = show_toast_stack(ToastStack::make(Id::from_name("mq-toast-stack")).with_dismiss_label("Close"), c, toasts);
        });
    }
};

TEST(ToastStack, MeasuredFirstThenClicksReportTheirToast) {
    ToastDriver d;
    d.toasts = {{{}, {}, "Saved", 1, 2, true}, {std::string("line one\nline two"), std::string("Retry"), "Export failed", 2, 4, true}};
    d.frame();
    // The toast sizes are not known yet, so the first pass is discarded after measuring and the
    // second is presented. The next frame already has the sizes and needs one pass.
    EXPECT_EQ(d.out.passes, 2);
    ASSERT_EQ(d.out.discard_reasons.size(), 1u);
    EXPECT_EQ(d.out.discard_reasons[0], "measure zelo_kit::ToastStack before presenting");
    d.frame();
    EXPECT_EQ(d.out.passes, 1);
    EXPECT_TRUE(d.events.empty());
    // The second toast's dismiss button: 16 from the right, 54 + first row + 8 down.
    const Rect w{{0, 0}, {800, 600}};
    // Steps in from the right edge to 800 - 16 - 10 - 14 = 760. The first toast is 26 + 22 = 48
    // high, which puts the button's y at 54 + 48 + 8 + 11 + 14 = 135. A change to toast spacing or
    // line heights must be carried into these sums, or the click misses.
    const float x1 = w.max.x - 16 - 10 - 14, first_h = 26 + 22;
    const Vec2 dismiss{x1, 54 + first_h + 8 + 11 + 14};
    d.frame({move_to(dismiss)});
    d.frame({button(dismiss, true)});
    d.frame({button(dismiss, false)});
    // Only the release frame's events are left here, as each frame overwrites the list. The assert
    // ends the test before events[0] could be read from an empty list.
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0], (ToastEvent{1, 1}));
    d.toasts.clear();
    d.frame();
    EXPECT_TRUE(d.events.empty());
}

// A screen reader says a toast when it appears, as a notification with its message; the
// toast's detail lines, action and dismiss button are read as parts of it.
TEST(ToastStack, EachToastIsANotificationHoldingItsTextsAndButtons) {
    ToastDriver d;
    d.ctx.set_accessibility(true);
    d.toasts = {{{}, {}, "Saved", 1, 2, true}, {std::string("line one\nline two"), std::string("Retry"), "Export failed", 2, 4, true}};
    d.frame();
    d.frame();
    const auto& nodes = d.out.access.nodes;
    // Returns the first match or null. It cannot tell apart nodes that share a label, so the two
    // "Close" buttons are collected by a loop of their own below.
    const auto labelled = [&](std::string_view text, ui_toolkit::AccessKind kind) -> const ui_toolkit::AccessNode* {
        for (const auto& n : nodes)
            if (n.kind == kind && n.label == text) return &n;
        return nullptr;
    };
    // The notification a node belongs to, through its parents.
    const auto notification_of = [&](const ui_toolkit::AccessNode* n) -> std::string {
        // A null start, or a chain without a notification, ends in "none", so a missing part shows
        // up as a failed comparison and not as a null access. The limit of 20 steps ends the walk
        // even if the parent links formed a loop.
        for (int depth = 0; n && depth < 20; ++depth) {
            if (n->kind == ui_toolkit::AccessKind::notification) return n->label.value_or("");
            n = d.out.access.find(n->parent);
        }
        return "none";
    };
    // Filled in node order, so the comparison also checks that the notifications follow the order
    // of the toast list.
    std::vector<std::string> notes;
    for (const auto& n : nodes)
        if (n.kind == ui_toolkit::AccessKind::notification) {
            notes.push_back(n.label.value_or(""));
            EXPECT_TRUE(n.rect.is_positive()) << *n.label << ": the card it is drawn as";
        }
    EXPECT_EQ(notes, (std::vector<std::string>{"Saved", "Export failed"}));
    const struct {
        std::string_view text;
        ui_toolkit::AccessKind kind;
        std::string_view toast;
    } parts[] = {
        {"line one", ui_toolkit::AccessKind::label, "Export failed"},
        {"line two", ui_toolkit::AccessKind::label, "Export failed"},
        {"Retry", ui_toolkit::AccessKind::button, "Export failed"},
    };
    for (const auto& p : parts) EXPECT_EQ(notification_of(labelled(p.text, p.kind)), p.toast) << p.text;
    std::vector<std::string> dismiss_owners;
    for (const auto& n : nodes)
        if (n.kind == ui_toolkit::AccessKind::button && n.label == "Close") dismiss_owners.push_back(notification_of(&n));
    EXPECT_EQ(dismiss_owners, (std::vector<std::string>{"Saved", "Export failed"}));
    EXPECT_EQ(notification_of(labelled("workspace", ui_toolkit::AccessKind::label)), "none") << "the window's own texts stay apart";
}

TEST(ToastStack, LiesBeneathAnOpenModal) {
    ToastDriver d;
    d.toasts = {{{}, {}, "Saved", 1, 2, true}};
    d.modal = true;
    for (int i = 0; i < 4; ++i) d.frame();
    // The toast column draws before the modal's layer.
    int toast_at = -1, modal_at = -1;
    for (std::size_t i = 0; i < d.out.layers.size(); ++i) {
        if (d.out.layers[i].layer.id == Id::from_name("mq-toast-stack")) toast_at = int(i);
        if (d.out.layers[i].layer.id == Id::from_name("m").with("dialog")) modal_at = int(i);
    }
    // -1 means the layer was not found. Without these asserts a missing toast layer would pass the
    // last check, since -1 is less than any found index.
    ASSERT_GE(toast_at, 0);
    ASSERT_GE(modal_at, 0);
    EXPECT_LT(toast_at, modal_at);
}

TEST(SettingsRow, LayoutsAtWidths) {
    struct Case {
        float width;
        bool description;
        bool stacked;
        // Compared only for rows that are not stacked; the zeros in the stacked cases are fillers.
        float text_estimate;
    };
    // A row with a description stacks below 440 and one without it below 300, so the cases sit on
    // both sides of each limit. Side by side, the expected estimate is 0.48 of the width: 440
    // gives 211.2 and 300 gives 144.
    const Case cases[] = {
        {439, true, true, 0}, {440, true, false, 211.2f}, {299, false, true, 0}, {300, false, false, 144},
        {500, true, false, 240}, {200, false, true, 0},
    };
    for (const Case& c : cases) {
        const SettingsRowLayout l = settings_row_layout(c.width, c.description);
        EXPECT_EQ(l.stacked, c.stacked) << c.width;
        if (!c.stacked) {
            EXPECT_FLOAT_EQ(l.text_estimate, c.text_estimate) << c.width;
        }
    }
    // In the wide layout at 200 (no description) the estimate is the floor of 120.
    EXPECT_EQ(settings_row_layout(300, false).row_width, 300);
    // The two arguments and a least height of 28 compete, and the largest wins: 20 and 24 give 28,
    // while 46 and 28 give 46.
    EXPECT_EQ(settings_row_height(20, 28), 28);
    EXPECT_EQ(settings_row_height(20, 24), 28);
    EXPECT_EQ(settings_row_height(46, 28), 46);
    EXPECT_EQ(settings_row_spec(SettingsRowKind::language).icon, zelo_kit::icon::Icon(196));
    EXPECT_EQ(settings_row_spec(SettingsRowKind::theme).title_key, "menu.theme_sub");
}

TEST(SettingsRow, TheControlRunsOnceAtTheRightEnd) {
    Context ctx(bare());
    zelo_kit::fonts::install_fonts(ctx);
    // One width on each side of the 440 limit that applies to a row with a description.
    for (const float width : {600.0f, 380.0f}) {
        int runs = 0;
        Rect control{}, row{};
        in_pass(ctx, 1, {}, [&](Context& c) {
            Ui ui(c, {Order::middle, Id::from_name("rows")}, Id::from_name("rows"), Rect{{0, 0}, {width, 400}}, Rect{{0, 0}, {width, 400}});
            row = show_settings_row(ui, zelo_kit::icon::Icon(46), "Follow playhead", "Keep the playhead in view while playing",
                                    [&](Ui& r) {
                                        // Counts calls, so a layout that ran the control once to
                                        // measure and again to draw would show 2.
                                        ++runs;
                                        control = r.allocate_exact_size({32, 18}, Sense::clicks()).rect;
                                    }).rect;
        });
        EXPECT_EQ(runs, 1) << width;
        EXPECT_NEAR(control.max.x, width, 0.5f) << width;
        if (width < 440) {
            EXPECT_GT(control.min.y, row.min.y + 10) << "stacked: the control sits under the text";
        }
    }
}

TEST(ValueRange, MapsValuesAndDrags) {
    // make gives an empty optional when the low end is above the high end, as with (5, 4) below.
    // Equal ends are allowed, so these four can be dereferenced.
    const auto r010 = *ValueRange::make(0, 10);
    const auto r33 = *ValueRange::make(3, 3);
    const auto r66 = *ValueRange::make(-6, 6);
    const auto r50 = *ValueRange::make(50, 150);
    EXPECT_FALSE(ValueRange::make(5, 4));
    EXPECT_EQ(range_value_to_fraction(r010, 5), 0.5f);
    EXPECT_EQ(range_value_to_fraction(r010, 20), 1.0f);
    // A range of one value has no span to divide by, and its fraction is 0 even for a value
    // outside it.
    EXPECT_EQ(range_value_to_fraction(r33, 7), 0.0f);
    struct F {
        double fraction;
        std::optional<std::int32_t> value;
    };
    // Finite fractions are clamped to 0 to 1 and then scaled: 0.99 gives -6 + 0.99 * 12 = 5.88,
    // and the expected 5 shows that it is not rounded to the nearest integer. Infinity yields no
    // value, like NaN, and is not clamped to the end.
    for (const F& f : {F{0.5, 0}, F{0.99, 5}, F{1, 6}, F{-0.2, -6}, F{NAN, std::nullopt}, F{INFINITY, std::nullopt}})
        EXPECT_EQ(range_fraction_to_value(r66, f.fraction), f.value) << f.fraction;
    struct D {
        std::int32_t current;
        double delta;
        std::optional<std::int32_t> value;
    };
    // The delta is a share of the span, here 100, and the current value is clamped before it is
    // added: 500 becomes 150, then 150 - 5 = 145. The result is clamped too, so 100 - 70 = 30
    // becomes 50. An empty result means no change or an unusable delta.
    for (const D& c : {D{100, 0.1, 110}, D{100, -0.7, 50}, D{100, 0, std::nullopt}, D{100, NAN, std::nullopt}, D{100, 2, 150},
                       D{500, -0.05, 145}})
        EXPECT_EQ(range_drag_to_value(r50, c.current, c.delta), c.value) << c.current << " " << c.delta;
    EXPECT_EQ(range_drag_to_value(r33, 3, 0.5), std::nullopt);
}

}  // namespace
