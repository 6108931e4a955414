/*
 * Checks a modal dialog in two ways: plain functions for its geometry, entrance and paint values
 * are compared with tables, and the dialog itself is driven through simulated input frames. Scene
 * draws two background buttons and, while open, the dialog over them, and keeps the rectangles,
 * ids and results that those frames gave. Driver owns the context and the clock and turns pointer
 * positions into frames. A test has to draw one frame before it can aim at a button, and some more
 * before it relies on where the card sits. Focus and stored sizes live in the context and carry
 * over from frame to frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "kit_harness.hpp"
#include "ui-toolkit/area.hpp"
#include "ui-toolkit/layout.hpp"
#include "zelo-kit/components/modal/chrome.hpp"
#include "zelo-kit/components/modal/paint.hpp"
#include "zelo-kit/components/modal/widget.hpp"
#include "zelo-kit/fonts/kit_fonts.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;

Event move_to(Vec2 p) { return Event(std::in_place_type<PointerMovedEvent>, p); }
// Carries one half of a click, with the primary button and no modifiers. A whole click needs a
// call with pressed true and then one with false, in the same frame or in later ones.
Event button(Vec2 p, bool pressed) { return Event(std::in_place_type<PointerButtonEvent>, p, PointerButton::primary, pressed, Modifiers{}); }

TEST(Modal, SafeRectangleAndSizes) {
    struct SafeCase {
        Rect content;
        Rect safe;
    };
    // The side margins are 10 at width 100 and 12 at width 400, and 8 comes off the top and the
    // bottom. At height 20 that would leave 20 - 16 = 4, so the minimum takes over and the
    // rectangle runs from 2 to 34, past the content's own bottom.
    const SafeCase safe[] = {
        {{{0, 0}, {100, 600}}, {{10, 8}, {90, 592}}},
        {{{0, 0}, {400, 300}}, {{12, 8}, {388, 292}}},
        {{{0, 0}, {400, 20}}, {{12, 2}, {388, 34}}},  // never under 32 tall
    };
    for (const SafeCase& c : safe) EXPECT_EQ(safe_rect_of(c.content), c.safe);

    struct SizeCase {
        Vec2 safe;
        float max_width;
        std::optional<float> max_height;
        float W, H, BW;
    };
    // The width is max_width raised to at least 180, but the safe width wins where the two clash:
    // 100 becomes 180, while a safe width of 150 stays 150. An explicit height limit has a floor
    // of 120, so 50 is raised to it. NAN counts as no limit for either one. The body is 40
    // narrower than the dialog, as in 632 - 40 = 592.
    const SizeCase sizes[] = {
        {{600, 800}, 100, {}, 180, 800, 140},
        {{300, 800}, 632, {}, 300, 800, 260},
        {{1316, 844}, 632, {}, 632, 844, 592},
        {{1316, 844}, NAN, {}, 1316, 844, 1276},
        {{150, 100}, 632, {}, 150, 100, 110},
        {{600, 800}, 548, 50.0f, 548, 120, 508},
        {{600, 800}, 548, NAN, 548, 800, 508},
    };
    for (const SizeCase& c : sizes) {
        const ModalSizes s = modal_sizes(c.safe, c.max_width, c.max_height);
        EXPECT_EQ(s.width, c.W) << c.safe.x << " " << c.max_width;
        EXPECT_EQ(s.height_cap, c.H) << c.safe.x << " " << c.max_width;
        EXPECT_EQ(s.body_width, c.BW) << c.safe.x << " " << c.max_width;
    }
    // Without a footer the body gets 600 - 70 - 36 - 3 = 491. With one, 30 replaces the 36 and the
    // footer's height comes off too, which gives 443. The last case would come to -57 and has to
    // stop at 0.
    EXPECT_EQ(modal_body_height(600, 70, false, 0), 600 - 70 - 36 - 3);
    EXPECT_EQ(modal_body_height(600, 70, true, 54), 600 - 70 - 30 - 54 - 3);
    EXPECT_EQ(modal_body_height(100, 70, true, 54), 0);
}

TEST(Modal, EntranceAndPaintValues) {
    struct Case {
        float t, fade, content, lift, offset;
    };
    // Content, fade and lift reach 1 at 0.13, 0.17 and 0.22 seconds. The fade fits a cubic
    // ease-out: at 0.05 it is 1 - (1 - 0.05 / 0.17)^3 = 0.64828, and content follows the same
    // curve over 0.13. The offset is 12 times what the lift still lacks, so at 0.05 it is 12 * (1
    // - 0.54419) = 5.4697.
    const Case cases[] = {
        {0, 0, 0, 0, 12},
        {0.05f, 0.64828f, 0.76695f, 0.54419f, 5.4697f},
        {0.13f, 0.98697f, 1, 0.95219f, 0.5738f},
        {0.17f, 1, 1, 0.98814f, 0.1423f},
        {0.22f, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const ModalEntrance e = modal_entrance_at(c.t);
        EXPECT_NEAR(e.fade, c.fade, 2e-4) << c.t;
        EXPECT_NEAR(e.content, c.content, 2e-4) << c.t;
        EXPECT_NEAR(e.lift, c.lift, 2e-4) << c.t;
        // The offset multiplies an error in the lift by 12, and 12 * 2e-4 = 2.4e-3, hence the
        // wider tolerance here.
        EXPECT_NEAR(e.offset, c.offset, 3e-3) << c.t;
    }
    EXPECT_EQ(scrim_color(true, 1), Color32::from_unmultiplied(8, 10, 14, 128));
    EXPECT_EQ(scrim_color(false, 1), Color32::from_unmultiplied(15, 20, 30, 52));
    // The dark scrim's alpha of 128 times 0.002 is about 0.26, less than half a step, so the
    // colour has to come out fully transparent.
    EXPECT_EQ(scrim_color(true, 0.002f), Color32::transparent());
    const auto dark = modal_shadow_shape({{0, 0}, {100, 100}}, 12, true, 1);
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->offset, (Vec2{0, 10}));
    EXPECT_EQ(dark->blur, 28);
    EXPECT_EQ(dark->color, Color32::from_unmultiplied(0, 0, 0, 96));
    const auto light = modal_shadow_shape({{0, 0}, {100, 100}}, 12, false, 0.5f);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->offset, (Vec2{0, 6}));
    EXPECT_EQ(light->blur, 24);
    EXPECT_EQ(light->color, Color32::from_unmultiplied(0, 0, 0, 12));
    // At 0.01 the dark alpha would be 96 * 0.01 = 0.96, under one step, and the function returns
    // no shape at all instead of a nearly invisible one.
    EXPECT_FALSE(modal_shadow_shape({{0, 0}, {100, 100}}, 12, true, 0.01f));
}

// One window: a background with two buttons, and the modal over it while it is open.
struct Scene {
    // Set by a click on the opener and cleared when the dialog reports a close. The background is
    // drawn before the flag is read, so the dialog appears in the very frame of the opening click.
    bool open = false;
    bool reduced = false;
    int opener_clicks = 0, under_clicks = 0, inside_clicks = 0;
    // Taken from the latest frame that drew each item, and empty until then. Aiming at a button
    // therefore needs an earlier frame.
    Rect opener{}, under{}, card{};
    Id first{};
    // Gathers the ids again in each frame that shows the dialog. Being a set, it still ends with
    // four entries: First, Second, Done and the close button.
    std::set<std::uint64_t> modal_widgets;
    ModalResult result{};
    // Stays true once a close has been reported, while result is overwritten by each frame that
    // draws the dialog. A test that waits for another close has to reset it first.
    bool closed_seen = false;

    void frame(Context& c) {
        show_root(c, [&](Ui& ui) {
            const Response o = ui.button("Open");
            opener = o.rect;
            if (o.clicked()) {
                ++opener_clicks;
                open = true;
            }
            const Response u = ui.button("Under");
            under = u.rect;
            if (u.clicked()) ++under_clicks;
        });
        // With the dialog closed, result, card and first keep the values of the last frame that
        // showed it.
        if (!open) return;
        ModalOptions opts;
        opts.id = Id::from_name("test-modal");
        opts.title = "Settings";
        opts.close_label = "Close";
        opts.max_width = 400;
        opts.icon = zelo_kit::icon::Icon(195);
        opts.tone = 1;
        result = show_modal(
            opts, c,
            [&](Ui& ui) {
                for (const char* name : {"First", "Second"}) {
                    const Response r = ui.button(name);
                    modal_widgets.insert(r.id.value());
                    if (std::string_view(name) == "First") first = r.id;
                    if (r.clicked()) ++inside_clicks;
                }
            },
            [&](Ui& ui) { modal_widgets.insert(ui.button("Done").id.value()); });
        // The close button is not drawn by either callback, so its id is rebuilt from the dialog's
        // id. The suffix has to match the one the widget uses, or the Tab check would meet an
        // unknown id.
        modal_widgets.insert(opts.id.with("modal-close").value());
        card = result.card;
        if (result.closed) {
            closed_seen = true;
            open = false;
        }
    }
};

struct Driver {
    Context ctx{bare()};
    Scene scene;
    double t = 0;
    Driver() {
        zelo_kit::fonts::install_fonts(ctx);
        auto p = zelo_kit::theme::default_light_palette();
        zelo_kit::theme::install_theme(p, ctx);
    }
    FrameOutput frame(std::vector<Event> events = {}) {
        t += 1.0 / 60;
        return in_pass(ctx, t, std::move(events), [&](Context& c) { scene.frame(c); });
    }
    // Spreads the click over three frames, so the pointer is already at the point when the press
    // comes, and press and release are seen apart.
    void click(Vec2 p) {
        frame({move_to(p)});
        frame({button(p, true)});
        frame({button(p, false)});
    }
};

// Open, Tab round the dialog, Escape, focus back on the opener; then a click on the scrim.
TEST(Modal, IsModal) {
    Driver d;
    d.frame();
    const Vec2 opener = d.scene.opener.center();
    d.click(opener);
    ASSERT_TRUE(d.scene.open);
    for (int i = 0; i < 3; ++i) d.frame();  // settle the centred position
    EXPECT_GT(d.scene.card.width(), 0);
    // Opened by a click: the focus is on the first widget of the body, without a ring until a key comes.
    EXPECT_EQ(d.ctx.focused(), d.scene.first);
    EXPECT_FALSE(d.ctx.focus_visible(d.scene.first));

    // Tab visits only the dialog's widgets, and comes round.
    std::vector<std::uint64_t> visited;
    // Eight presses make two rounds of the four widgets, which is why the first and the fifth stop
    // must agree.
    for (int i = 0; i < 8; ++i) {
        d.frame({press(Key::tab)});
        visited.push_back(d.ctx.focused().value());
    }
    for (std::uint64_t v : visited) EXPECT_TRUE(d.scene.modal_widgets.contains(v)) << v;
    EXPECT_EQ(std::set<std::uint64_t>(visited.begin(), visited.end()).size(), 4u);  // close, First, Second, Done
    EXPECT_EQ(visited[0], visited[4]);

    // Escape closes; the next frame gives the focus back to the opener.
    d.frame({press(Key::escape)});
    EXPECT_TRUE(d.scene.closed_seen);
    EXPECT_FALSE(d.scene.open);
    d.frame();
    d.frame();
    // Rebuilds the id that the opener gets from its label inside the root. Renaming the root or
    // the button breaks this line without any change in focus handling.
    const Id opener_id = Id::from_name("ui-toolkit-root").with("Open");
    EXPECT_EQ(d.ctx.focused(), opener_id);

    // Open again and click on the scrim, right over the other button: the dialog closes, the
    // button never hears of it.
    d.click(opener);
    ASSERT_TRUE(d.scene.open);
    // The focus does not stay beneath the dialog: it lands on the body's first widget, not on
    // the header's close button.
    EXPECT_EQ(d.ctx.focused(), d.scene.first);
    for (int i = 0; i < 3; ++i) d.frame();
    // The flag is still true from the Escape above. Left alone, it would let the check below pass
    // even if the scrim click did nothing.
    d.scene.closed_seen = false;
    // If the card covered the other button, the click would land in the dialog and say nothing
    // about the scrim.
    ASSERT_FALSE(d.scene.card.contains(d.scene.under.center()));
    // Press and release in one frame, as a quick click comes.
    d.frame({move_to(d.scene.under.center())});
    d.frame({button(d.scene.under.center(), true), button(d.scene.under.center(), false)});
    EXPECT_TRUE(d.scene.closed_seen);
    EXPECT_EQ(d.scene.under_clicks, 0);
    d.frame();
    EXPECT_EQ(d.ctx.focused(), opener_id);
}

TEST(Modal, ScrimClicksAndDrags) {
    Driver d;
    d.frame();
    d.click(d.scene.opener.center());
    for (int i = 0; i < 3; ++i) d.frame();
    // Copied after the settling frames, because both points below are measured from the card's
    // edges: 6 points inside the left one and 20 points beyond the right one.
    const Rect card = d.scene.card;
    const Vec2 inside{card.min.x + 6, card.center().y};
    const Vec2 outside{card.max.x + 20, card.center().y};
    // A press inside the card dragged out and released on the scrim keeps it open.
    d.frame({move_to(inside)});
    d.frame({button(inside, true)});
    d.frame({move_to(outside)});
    d.frame({button(outside, false)});
    EXPECT_TRUE(d.scene.open);
    // A click inside the card keeps it open too.
    d.click(inside);
    EXPECT_TRUE(d.scene.open);
    // Press and release on the scrim close it.
    d.click(outside);
    EXPECT_FALSE(d.scene.open);
}

TEST(Modal, FooterHeightSettlesAndReducedMotionShowsAtOnce) {
    Driver d;
    d.frame();
    d.click(d.scene.opener.center());
    const Id id = Id::from_name("test-modal");
    // A one-row footer measures 12 + 28 + 12 + 1 = 53 points: the default 54 stands.
    EXPECT_EQ(zelo_kit::state::load_f32(d.ctx, id.with("footer-height")).value_or(54), 54);
    // A taller footer is measured, stored and repainted for.
    ModalOptions tall;
    // A new id has its own stored height, so nothing measured for the first dialog can leak into
    // this one.
    tall.id = Id::from_name("tall-footer");
    tall.title = "Tall";
    FrameOutput out1;
    // The times 5 and 6 lie after the driver's clock, which has reached 4 / 60 of a second, so
    // time still runs forward in this context.
    for (int i = 0; i < 2; ++i)
        out1 = in_pass(d.ctx, 5 + i, {}, [&](Context& c) {
            show_modal(tall, c, [](Ui& ui) { ui.label("Body"); }, [](Ui& ui) {
                ui.button("One");
                ui.button("Two");
                ui.button("Three");
            });
        });
    const auto measured = zelo_kit::state::load_f32(d.ctx, tall.id.with("footer-height"));
    ASSERT_TRUE(measured);
    EXPECT_GT(*measured, 54);

    Context ctx(bare());
    auto p = zelo_kit::theme::default_dark_palette();
    // Set before the theme is installed, so that the entrance finds it at its first call: the
    // values are final at once and no further frame is asked for.
    p.reduced_motion = 1;
    zelo_kit::theme::install_theme(p, ctx);
    ModalEntrance e;
    const auto out = in_pass(ctx, 1, {}, [&](Context& c) { e = modal_enter_progress(c, Id::from_name("rm"), false); });
    EXPECT_EQ(e.fade, 1);
    EXPECT_EQ(e.content, 1);
    EXPECT_EQ(e.lift, 1);
    EXPECT_EQ(e.offset, 0);
    EXPECT_FALSE(out.repaint_after);
}

TEST(Modal, WithoutMotionIsMeasuredInADiscardedPass) {
    Context ctx(bare());
    zelo_kit::fonts::install_fonts(ctx);
    ModalOptions opts;
    opts.id = Id::from_name("startup");
    opts.title = "Start";
    opts.without_motion = true;
    const auto out = in_pass(ctx, 1, {}, [&](Context& c) { show_modal(opts, c, [](Ui& ui) { ui.label("Body"); }); });
    // One frame runs the dialog's code twice: the first pass measures and is thrown away, the
    // second is shown. The next frame finds the size known and needs a single pass.
    EXPECT_EQ(out.passes, 2);
    ASSERT_EQ(out.discard_reasons.size(), 1u);
    EXPECT_EQ(out.discard_reasons[0], "measure startup dialog before presenting the workspace");
    const auto again = in_pass(ctx, 1.1, {}, [&](Context& c) { show_modal(opts, c, [](Ui& ui) { ui.label("Body"); }); });
    EXPECT_EQ(again.passes, 1);
}

}  // namespace

namespace {

TEST(Modal, FocusComesBackAfterEveryClose) {
    Context ctx(bare());
    zelo_kit::fonts::install_fonts(ctx);
    zelo_kit::theme::install_theme(zelo_kit::theme::default_light_palette(), ctx);
    bool open = false;
    int choices = 0;
    double t = 0;
    const Id opener = Id::from_name("flow-open");
    // Does Driver's work with fixed rectangles and ids, so the click points can be constants: the
    // opener spans 20 to 160 by 20 to 52, with its centre at (90, 36), and the other target's
    // centre is at (90, 216).
    const auto frame = [&](std::vector<Event> ev = {}) {
        t += 1.0 / 60;
        in_pass(ctx, t, std::move(ev), [&](Context& c) {
            show_root(c, [&](Ui& ui) {
                if (ui.interact(Rect::from_min_size({20, 20}, {140, 32}), opener, Sense::clicks()).clicked()) open = true;
                ui.interact(Rect::from_min_size({20, 200}, {140, 32}), Id::from_name("flow-under"), Sense::clicks());
            });
            if (open) {
                ModalOptions o;
                o.id = Id::from_name("flow-modal");
                o.title = "Flow";
                if (show_modal(o, c, [](Ui& ui) { ui.button("Inside"); }).closed) {
                    open = false;
                    ++choices;
                }
            }
        });
    };
    const auto quick_click = [&](Vec2 p) {
        frame({move_to(p)});
        frame({button(p, true), button(p, false)});
    };
    frame();
    for (int round = 0; round < 2; ++round) {
        quick_click({90, 36});
        ASSERT_TRUE(open) << round;
        // Twenty frames last a third of a second, longer than the 0.22 seconds of the entrance.
        for (int i = 0; i < 20; ++i) frame();
        // The first round closes with Escape, the second with a press and release in one frame on
        // the scrim over the other target. Both must bring the focus back.
        if (round == 0) frame({press(Key::escape)});
        else quick_click({90, 216});
        EXPECT_FALSE(open) << round;
        frame();
        frame();
        EXPECT_EQ(ctx.focused(), opener) << round;
    }
    // One close for each round: a dialog that reported its close twice would push the count past
    // two.
    EXPECT_EQ(choices, 2);
}

}  // namespace
