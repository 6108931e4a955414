/*
 * Runs toggle_switch through a Rig and judges it by the response, the drawn shapes and the
 * accessibility nodes. The interaction tests start with an idle frame, because the rectangle it
 * yields is where the pointer input is aimed. The same Rig then carries pointer, focus and
 * animation from step to step, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "controls_harness.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/toggle.hpp"
#include "zelo-kit/input/queries.hpp"
#include "zelo-kit/primitives/color.hpp"

namespace {

using namespace zelo_kit::components;
using namespace zelo_kit::testing;
using zelo_kit::primitives::mix_color;
using zelo_kit::theme::ControlSize;
using zelo_kit::theme::Palette;

TEST(Toggle, WidthsAndHeights) {
    Rig rig;
    struct Case {
        const char* label;
        bool show;
        ControlSize size;
        bool labelled;
        float height;
    } cases[] = {
        {"Loop", true, ControlSize::small, true, 24}, {"Loop", true, ControlSize::medium, true, 28},
        {"Loop", true, ControlSize::large, true, 34}, {"", true, ControlSize::medium, false, 28},
        {"Loop playback", false, ControlSize::medium, false, 28},
    };
    for (const Case& c : cases) {
        bool v = false;
        Response r;
        rig.idle([&](Ui& ui) { r = toggle_switch(ui, {c.label, &v, c.size, c.show}); });
        EXPECT_EQ(r.rect.height(), c.height) << c.label;
        // Without drawn text the width is the 32 wide track plus 3 on both sides. An empty label
        // and a hidden one must come out the same.
        if (!c.labelled) {
            EXPECT_EQ(r.rect.width(), 38) << c.label;
            EXPECT_TRUE(rig.all<TextShape>().empty()) << c.label;
        } else {
            const auto texts = rig.all<TextShape>();
            ASSERT_EQ(texts.size(), 1u);
            // The text starts 8 after the track's right edge at 35, hence 43, and 6 more follow
            // it: 43 + 6 = 49 beyond the text's own width.
            EXPECT_FLOAT_EQ(r.rect.width(), texts[0].galley->size.x + 49);
            EXPECT_FLOAT_EQ(texts[0].pos.x, r.rect.min.x + 43);
        }
    }
}

struct Knob {
    float x, radius;
};
// Takes the first white circle as the knob. If there is none the radius is 0, which fails the
// radius checks.
Knob knob(const Rig& rig) {
    for (const auto& c : rig.all<CircleShape>())
        if (c.fill == Color32::white()) return {c.center.x, c.radius};
    return {0, 0};
}

TEST(Toggle, ClickSpaceAndEnterFlipOnceAndTheKeyIsConsumed) {
    for (const Palette& p : {zelo_kit::theme::default_light_palette(), zelo_kit::theme::default_dark_palette()}) {
        Rig rig(p);
        bool value = false;
        Response r;
        bool default_acted = false;
        // The toggle must run before consume_enter_key, which stands for a handler that sees Enter
        // only if the toggle left it. default_acted is set anew on each run.
        auto show = [&](Ui& ui) {
            r = toggle_switch(ui, {"Follow playhead", &value, ControlSize::medium, true});
            // A later default button acting on Enter.
            default_acted = zelo_kit::input::consume_enter_key(ui.ctx());
        };
        rig.idle(show);
        // The track is 32 by 18. The knob's centre stops half that height, 9, from either end.
        const Rect track{{r.rect.min.x + 3, r.rect.center().y - 9}, {r.rect.min.x + 35, r.rect.center().y + 9}};
        // Off: the track lies 0.72 (dark) or 0.85 (light) of the way from panel to border.
        const Color32 off = mix_color(p.panel, p.border, p.dark ? 0.72f : 0.85f);
        EXPECT_EQ(rig.all<RectShape>()[0].fill, off);
        EXPECT_EQ(rig.all<RectShape>()[0].rect, track);
        EXPECT_FLOAT_EQ(knob(rig).x, track.min.x + 9);
        // While the pointer is held down the knob shrinks to 6.
        rig.frame(press_at(r.rect.center()), show);
        EXPECT_EQ(knob(rig).radius, 6);
        rig.frame(release_at(r.rect.center()), show);
        EXPECT_TRUE(value);
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(rig.node("Follow playhead")->selected, true);
        EXPECT_EQ(rig.node("Follow playhead")->kind, AccessKind::check_box);
        // The knob travels over 0.16 s.
        rig.idle(show, 0.08);
        // 0.08 s is half the travel time, so the knob must be strictly between its ends. The next
        // 0.2 s runs past the end of the travel.
        EXPECT_GT(knob(rig).x, track.min.x + 9);
        EXPECT_LT(knob(rig).x, track.max.x - 9);
        EXPECT_EQ(knob(rig).radius, 7);
        rig.idle(show, 0.2);
        EXPECT_FLOAT_EQ(knob(rig).x, track.max.x - 9);
        EXPECT_EQ(rig.all<RectShape>()[0].fill, p.accent);
        // Space and Enter on the focused toggle flip it once each and do not reach the default.
        for (Key k : {Key::space, Key::enter}) {
            const bool before = value;
            rig.frame(tap(k), show);
            // Comparing with the earlier value catches a double flip, which would leave it
            // unchanged. Space takes it from true to false and Enter back to true.
            EXPECT_EQ(value, !before);
            EXPECT_FALSE(default_acted);
        }
        // Focus ring: 1.5 px accent outside the track grown by 2.5.
        bool ring = false;
        // A stroke is centred on its rectangle, so the ring's rectangle is grown by 2.5 plus half
        // of 1.5, which is 3.25.
        for (const auto& s : rig.all<RectShape>()) ring |= s.rect == track.expand(3.25f) && s.stroke.color == p.accent;
        EXPECT_TRUE(ring);
    }
}

TEST(Toggle, ReducedMotionJumpsAndHiddenLabelIsHoverText) {
    Palette p = zelo_kit::theme::default_light_palette();
    p.reduced_motion = 1;
    Rig rig(p);
    bool value = false;
    Response r;
    auto show = [&](Ui& ui) { r = toggle_switch(ui, {"Snap to grid", &value, ControlSize::small, false}); };
    rig.idle(show);
    rig.frame(click_at(r.rect.center()), show);
    EXPECT_FLOAT_EQ(knob(rig).x, r.rect.min.x + 35 - 9);  // at its end in the same frame
    rig.idle(show);
    // The pointer still rests on the toggle after the click, and this wait is long enough for the
    // tooltip to show.
    rig.idle(show, 0.6);
    bool tooltip = false;
    for (const auto& l : rig.last.layers) tooltip |= l.layer.order == Order::tooltip;
    EXPECT_TRUE(tooltip);
    EXPECT_EQ(rig.node("Snap to grid")->label, "Snap to grid");
}

}  // namespace
