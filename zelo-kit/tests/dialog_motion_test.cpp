/*
 * Pins the timing of the dialog effects to worked numbers: sheet entrance, shake, copy feedback
 * and hover easing. The pure curves are sampled by elapsed seconds, while the functions that keep
 * state run inside passes whose clock the test sets. Such a function remembers its start in the
 * context under an Id, so passes on one context must be read in sequence, each depending on those
 * before it. Whether a pass asks for a repaint shows if the entrance is still running.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit_harness.hpp"
#include "zelo-kit/dialogs/motion/effects.hpp"
#include "zelo-kit/dialogs/motion/timeline.hpp"
#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace {

using namespace zelo_kit::dialogs;
using namespace zelo_kit::testing;

// Worked values of the sheet entrance at given times.
TEST(SheetMotion, EntranceCurveAtGivenTimes) {
    struct Case {
        float t, backdrop, surface, lift, offset;
    };
    // The offset is 12 times what the lift has still to go: at 0.05 s the lift is 0.48713, and 12
    // * 0.51287 = 6.1544. That scale is also why the offset gets a wider tolerance than the lift.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 12.0f},
        {0.05f, 0.6482801f, 0.7669549f, 0.48713f, 6.1544f},
        {0.1f, 0.9301852f, 0.9877105f, 0.84053f, 1.9137f},
        {0.13f, 0.9869733f, 1.0f, 0.92882f, 0.8542f},
        {0.17f, 1.0f, 1.0f, 0.979f, 0.252f},
        {0.23f, 1.0f, 1.0f, 1.0f, 0.0f},
        {0.5f, 1.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const SheetEntrance e = sheet_entrance_at(c.t);
        EXPECT_NEAR(e.backdrop_fade, c.backdrop, 2e-4) << c.t;
        EXPECT_NEAR(e.surface_fade, c.surface, 2e-4) << c.t;
        EXPECT_NEAR(e.lift, c.lift, 2e-3) << c.t;
        EXPECT_NEAR(e.offset, c.offset, 2e-2) << c.t;
        // Even at 0.5 s, with every value final, the curve does not report itself settled; that
        // flag belongs to the path without motion.
        EXPECT_FALSE(e.settled);
    }
    // These are exact on purpose: each value has to land on its end point, with no remainder that
    // would leave a sheet slightly transparent or shifted. The surface finishes first, then the
    // backdrop, then the lift.
    EXPECT_EQ(sheet_entrance_at(0.13f).surface_fade, 1.0f);
    EXPECT_EQ(sheet_entrance_at(0.17f).backdrop_fade, 1.0f);
    EXPECT_EQ(sheet_entrance_at(0.23f).lift, 1.0f);
    EXPECT_EQ(sheet_entrance_at(0.23f).offset, 0.0f);
}

TEST(SheetMotion, EntranceContinuesWhileShownAndReplaysAfterAGap) {
    Context ctx(bare());
    const Id sheet = Id::from_name("sheet");
    SheetEntrance e;
    auto out = in_pass(ctx, 10.0, {}, [&](Context& c) { e = sheet_entrance(c, sheet, false); });
    EXPECT_EQ(e.elapsed, 0.0f);
    EXPECT_TRUE(out.repaint_after.has_value());
    in_pass(ctx, 10.1, {}, [&](Context& c) { e = sheet_entrance(c, sheet, false); });
    EXPECT_NEAR(e.elapsed, 0.1f, 1e-5);
    out = in_pass(ctx, 10.4, {}, [&](Context& c) { e = sheet_entrance(c, sheet, false); });
    EXPECT_FALSE(out.repaint_after.has_value());  // past 0.348 s nothing more is asked for
    in_pass(ctx, 10.5, {}, [](Context&) {});      // a pass without the sheet
    // A single pass without the call is enough to restart. The entrance counts from 0 again here
    // instead of reporting 0.6 s since the first pass.
    in_pass(ctx, 10.6, {}, [&](Context& c) { e = sheet_entrance(c, sheet, false); });
    EXPECT_EQ(e.elapsed, 0.0f);
    // Without motion: settled and no frames asked for.
    out = in_pass(ctx, 10.7, {}, [&](Context& c) { e = sheet_entrance(c, Id::from_name("other"), true); });
    EXPECT_EQ(e, SheetEntrance::settled_state());
    EXPECT_FALSE(out.repaint_after.has_value());
}

TEST(SheetMotion, ReducedMotionSettlesAtOnce) {
    Context ctx(bare());
    auto palette = zelo_kit::theme::default_light_palette();
    // The call below passes false for its own no-motion argument, so the palette setting alone has
    // to settle the sheet.
    palette.reduced_motion = 1;
    zelo_kit::theme::install_theme(palette, ctx);
    SheetEntrance e;
    float hover = -1;
    std::optional<float> ring = 0.5f;
    bool copied = false;
    const auto out = in_pass(ctx, 3.0, {}, [&](Context& c) {
        e = sheet_entrance(c, Id::from_name("s"), false);
        hover = dialog_hover_progress(c, Id::from_name("row"), true);
        start_copy_feedback(c, Id::from_name("copy"));
        ring = copy_ring_progress(c, Id::from_name("copy"));
        copied = copy_feedback_active(c, Id::from_name("copy"));
    });
    EXPECT_EQ(e, SheetEntrance::settled_state());
    EXPECT_EQ(hover, 1.0f);
    // Reduced motion removes the animated ring but not the feedback itself, so the user still
    // learns that the copy happened.
    EXPECT_FALSE(ring.has_value());
    EXPECT_TRUE(copied);
}

TEST(SheetMotion, ShakeDiesAwayWithinAThirdOfASecond) {
    struct Case {
        double t;
        float offset;
    };
    // The offset changes sign on the way, from 0.9906 at 0.1 s to -0.8053 at 0.2 s, and is back at
    // zero by 0.32 s.
    const Case cases[] = {{0.0, 0.0f}, {0.0555556, 4.6771f}, {0.1, 0.9906f}, {0.2, -0.8053f}, {0.32, 0.0f}, {1.0, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(shake_offset_at(c.t), c.offset, 2e-3) << c.t;
    Context ctx(bare());
    const Id shake = Id::from_name("shake");
    float off = 1;
    in_pass(ctx, 1.0, {}, [&](Context& c) { off = sheet_shake_offset(c, shake); });
    EXPECT_EQ(off, 0.0f);  // nothing stored: no shake
    // Writes the start time directly, under the derived key that sheet_shake_offset reads. A start
    // of 1.0 and a pass at 1.1 give 0.1 s, the 0.9906 row above.
    ctx.memory_put(shake.with("dk-shake"), zelo_kit::state::ShakeStart{1.0});
    in_pass(ctx, 1.1, {}, [&](Context& c) { off = sheet_shake_offset(c, shake); });
    EXPECT_NEAR(off, 0.9906f, 2e-3);
}

TEST(SheetMotion, CopyFeedbackAndRingTimes) {
    Context ctx(bare());
    const Id button = Id::from_name("copy");
    in_pass(ctx, 5.0, {}, [&](Context& c) { start_copy_feedback(c, button); });
    struct Case {
        double now;
        bool active;
        std::optional<float> ring;
    };
    // Measured from the start at 5.0: the ring is half done after 0.23 s and gone by 0.47 s, while
    // the feedback outlasts it, still on at 1.79 s and off at 1.81 s.
    const Case cases[] = {
        {5.0, true, 0.0f}, {5.23, true, 0.5f}, {5.47, true, std::nullopt}, {6.79, true, std::nullopt},
        {6.81, false, std::nullopt}, {4.9, false, std::nullopt},  // a clock that jumped back
    };
    for (const Case& c : cases) {
        bool active = false;
        std::optional<float> ring;
        in_pass(ctx, c.now, {}, [&](Context& cx) {
            active = copy_feedback_active(cx, button);
            ring = copy_ring_progress(cx, button);
        });
        EXPECT_EQ(active, c.active) << c.now;
        // Stops the test on a mismatch, because the comparison below dereferences both optionals.
        ASSERT_EQ(ring.has_value(), c.ring.has_value()) << c.now;
        if (ring) {
            EXPECT_NEAR(*ring, *c.ring, 1e-4) << c.now;
        }
    }
    // A second click one second later restarts both.
    in_pass(ctx, 6.0, {}, [&](Context& c) { start_copy_feedback(c, button); });
    bool active = false;
    // This is 2.7 s after the first click, when its feedback would be over, but only 1.7 s after
    // the second.
    in_pass(ctx, 7.7, {}, [&](Context& c) { active = copy_feedback_active(c, button); });
    EXPECT_TRUE(active);
}

TEST(SheetMotion, HoverEasesTowardItsTarget) {
    Context ctx(bare());
    const Id row = Id::from_name("row");
    float v = -1;
    in_pass(ctx, 1.0, {}, [&](Context& c) { v = dialog_hover_progress(c, row, false); });
    EXPECT_EQ(v, 0.0f);  // first sight: the target, no fade-in
    in_pass(ctx, 1.05, {}, [&](Context& c) { v = dialog_hover_progress(c, row, true); });
    // One 0.05 s pass at rate 18 covers 1 - e^-0.9, about 0.59 of the distance.
    EXPECT_NEAR(v, 1 - std::exp(-18 * 0.05), 1e-4);
    // At that rate each pass leaves about 0.41 of the remaining distance, so by the end less than
    // a millionth is left and the value must read exactly 1.
    for (double t = 1.1; t < 2; t += 0.05) in_pass(ctx, t, {}, [&](Context& c) { v = dialog_hover_progress(c, row, true); });
    EXPECT_EQ(v, 1.0f);
}

}  // namespace
