/*
 * Steps eased transitions, repeating cycles, entrance start times and hover smoothing through
 * hand-picked clock times and checks the values they give. No real clock is read: a test passes
 * the time to each call or pass. Progress is kept in the Context's memory under an Id, so the
 * calls in a test build on one another and their order matters. The tests also watch the repaint
 * request, which has to stop once nothing moves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit_harness.hpp"
#include "zelo-kit/animation/cycle.hpp"
#include "zelo-kit/animation/timeline.hpp"
#include "zelo-kit/animation/transition.hpp"

namespace zelo_kit::animation {
namespace {

using namespace zelo_kit::testing;

// Sharing one id between tests is harmless because each test makes its own Context, and the stored
// transitions live there.
const Id widget = Id::from_name("button");

TEST(Ease, CurvesAndSanitising) {
    const float inf = std::numeric_limits<float>::infinity();
    for (Easing e : {Easing::linear, Easing::ease_out_cubic, Easing::smoothstep}) {
        // Non-finite progress gives 0, even for positive infinity, while a finite 1.5 is clamped
        // to 1.
        for (float bad : {std::nanf(""), inf, -inf}) EXPECT_EQ(ease(e, bad), 0) << int(e);
        EXPECT_EQ(ease(e, 1.5f), 1);
        EXPECT_EQ(ease(e, -1), 0);
    }
    EXPECT_FLOAT_EQ(ease(Easing::linear, 0.25f), 0.25f);
    // Ease-out cubic is 1 - (1 - 0.5)^3 = 0.875; smoothstep at 0.25 is 0.25^2 * (3 - 2 * 0.25) =
    // 0.15625.
    EXPECT_FLOAT_EQ(ease(Easing::ease_out_cubic, 0.5f), 0.875f);
    EXPECT_FLOAT_EQ(ease(Easing::smoothstep, 0.25f), 0.15625f);
    EXPECT_EQ(easing_from_code(7), Easing::smoothstep);
}

// animate_value in a pass at the time, and whether the frame then asked for a repaint.
struct Step {
    Animated value;
    bool repaint;
};
// Runs one whole pass per call. The value is carried out through the captured reference, and the
// repaint request is read only after the pass has ended. Pass the same ctx again to continue a
// transition.
Step animate(Context& ctx, double t, float target, TransitionSettings s = hover_fade, bool instant = false,
             bool proportional = true) {
    Animated v;
    const auto out = in_pass(ctx, t, {}, [&](Context& c) { v = animate_value(s, c, widget, target, instant, proportional); });
    return {v, out.repaint_after.has_value()};
}

TEST(AnimateValue, FirstCallIsTheTargetThenAProportionalFade) {
    Context ctx(bare());
    Step s = animate(ctx, 0, 1);
    EXPECT_EQ(s.value.value, 1);
    EXPECT_FALSE(s.value.running);
    EXPECT_FALSE(s.repaint);
    // A changed target starts a leg from the value now shown, so its first frame still reads 1
    // although it is already running.
    s = animate(ctx, 1.0, 0);
    EXPECT_EQ(s.value.value, 1);
    EXPECT_TRUE(s.value.running);
    EXPECT_TRUE(s.repaint);
    // Half the way is covered after about 21 ms, though the fade has only settled by 1.1: the
    // curve is fast at first.
    s = animate(ctx, 1.0207, 0);
    EXPECT_NEAR(s.value.value, 0.5, 0.01);
    s = animate(ctx, 1.1, 0);
    EXPECT_EQ(s.value.value, 0);
    EXPECT_FALSE(s.value.running);
    EXPECT_FALSE(s.repaint);  // settled: repaints stop
    EXPECT_EQ(animate(ctx, 1.5, 0).value.value, 0);
}

TEST(AnimateValue, SnapsAndRestarts) {
    Context ctx(bare());
    // The first call only stores its target, so this one is needed to make the next call a change
    // from 0 to 1.
    animate(ctx, 0, 0);
    // Zero duration: the target at once, no repaint.
    Step s = animate(ctx, 1, 1, {0, Easing::linear});
    EXPECT_EQ(s.value.value, 1);
    EXPECT_FALSE(s.repaint);
    // Reduced motion snaps too.
    EXPECT_EQ(animate(ctx, 2, 0, hover_fade, true).value.value, 0);
    // A clock that went back snaps to the target.
    animate(ctx, 3, 1);
    // 0.25 differs from both ends of the leg begun at 3, so only a snap to the new target can
    // produce it.
    EXPECT_EQ(animate(ctx, 2.5, 0.25f).value.value, 0.25f);
    // Changing only the easing of a running leg restarts it from the current value.
    animate(ctx, 10, 1, {1, Easing::linear}, false, false);
    // By 11 the one-second leg begun at 10 has reached 1, so this leg runs from 1 to 0 and stands
    // at 0.5 at 11.5.
    animate(ctx, 11, 0, {1, Easing::linear}, false, false);
    const float mid = animate(ctx, 11.5, 0, {1, Easing::linear}, false, false).value.value;
    EXPECT_NEAR(mid, 0.5, 1e-6);
    const auto restarted = animate(ctx, 11.5, 0, {1, Easing::smoothstep}, false, false);
    EXPECT_NEAR(restarted.value.value, 0.5, 1e-6);
    const auto state = ctx.memory_get<TransitionState>(widget.with("zelo-transition"));
    EXPECT_EQ(state->start, 11.5);
    EXPECT_NEAR(state->from, 0.5, 1e-6);
    EXPECT_EQ(state->easing, Easing::smoothstep);
}

TEST(AnimateValue, ReversingHalfwayTakesHalfTheTimeWhenProportional) {
    // The leg covers 0.5 of the unit range, so its 0.1 s shrinks to 0.1 * 0.5 = 0.05 s.
    const TransitionState half{0, 0.5f, 0, 0.1f, Easing::linear, true};
    EXPECT_TRUE(transition_value(half, 0.049).running);
    EXPECT_FALSE(transition_value(half, 0.05).running);
    // Time 0 lies before the start at 1, so the leg counts as finished, not as waiting.
    EXPECT_EQ(transition_value({0, 1, 1, 1, Easing::linear, false}, 0).running, false);
}

TEST(Cycle, PhaseStartAndRepaints) {
    Context ctx(bare());
    const Id bar = Id::from_name("progress").with("busy");
    const Id key = bar.with("zelo-cycle");
    // Planting the start makes the phase predictable: at 13 with a period of 2, 3 / 2 = 1.5 cycles
    // have passed, which is phase 0.5.
    ctx.memory_put(key, CycleStart{10});
    float phase = -1;
    auto out = in_pass(ctx, 13, {}, [&](Context& c) { phase = cycle_phase(2, c, bar, false, true); });
    EXPECT_FLOAT_EQ(phase, 0.5f);
    ASSERT_TRUE(out.repaint_after);
    EXPECT_NEAR(*out.repaint_after, 0.016, 1e-9);
    for (float bad : {0.0f, -1.0f, std::nanf("")}) {
        // A bad period erases the record, so it is put back for each round.
        ctx.memory_put(key, CycleStart{10});
        in_pass(ctx, 14, {}, [&](Context& c) { phase = cycle_phase(bad, c, bar, false, true); });
        EXPECT_EQ(phase, 0);
        EXPECT_FALSE(ctx.memory_get<CycleStart>(key));
    }
    in_pass(ctx, 15, {}, [&](Context& c) { cycle_phase(1.2f, c, bar, false, true); });
    out = in_pass(ctx, 16, {}, [&](Context& c) { phase = cycle_phase(1.2f, c, bar, false, false); });
    EXPECT_EQ(phase, 0);
    EXPECT_FALSE(out.repaint_after);
    EXPECT_FALSE(ctx.memory_get<CycleStart>(key));  // a restarted cycle begins at phase 0
    ctx.memory_put(key, CycleStart{20});
    // Taking the earlier time keeps the elapsed time from going negative when the stored start
    // lies ahead of the clock.
    EXPECT_EQ(cycle_start_time(ctx, key, 18), 18);  // the earlier of stored and now
}

TEST(Entrance, KeptWhileShownInConsecutiveFramesRestartedAfterAGap) {
    Context ctx(bare());
    const Id dialog = Id::from_name("about").with("dk-entrance");
    EXPECT_EQ(entrance_start_time(ctx, dialog, 5, 1.0), 1.0);
    EXPECT_EQ(entrance_start_time(ctx, dialog, 6, 1.1), 1.0);
    EXPECT_EQ(entrance_start_time(ctx, dialog, 7, 1.2), 1.0);
    // Frame 8 was skipped, so the entrance starts anew at 1.4; frames 5 to 7 followed each other
    // and kept 1.0.
    EXPECT_EQ(entrance_start_time(ctx, dialog, 9, 1.4), 1.4);
    // The modal timeline is its own record even under the same id.
    EXPECT_EQ(modal_enter_start_time(ctx, dialog, 10, 2.0), 2.0);
    EXPECT_EQ(entrance_start_time(ctx, dialog, 10, 2.0), 1.4);
    // The largest frame number does not wrap around.
    const auto top = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(entrance_start_time(ctx, dialog.with(1), top, 3.0), 3.0);
    // The same frame asked again keeps its start. A test that added 1 to the stored frame would
    // wrap to 0 here and restart.
    EXPECT_EQ(entrance_start_time(ctx, dialog.with(1), top, 3.5), 3.0);
}

TEST(Hover, SmoothingIsFrameRateIndependentAndCapsLongSteps) {
    Context ctx(bare());
    const Id a = Id::from_name("link").with("dk-hover"), b = Id::from_name("link2").with("dk-hover");
    EXPECT_EQ(smooth_hover_value(ctx, a, 0, 0, false), 0);  // first call: the target
    smooth_hover_value(ctx, b, 0, 0, false);
    // Two ids with equal histories are compared: a step of 0.5 s must move no further than one of
    // 0.08 s, about 0.763 of the way.
    const float long_step = smooth_hover_value(ctx, a, 1, 0.5, true);
    const float capped = smooth_hover_value(ctx, b, 1, 0.08, true);
    EXPECT_FLOAT_EQ(long_step, capped);
    EXPECT_NEAR(capped, 1 - std::exp(-18 * 0.08), 1e-6);
    float v = capped;
    // The loop ends on exact equality with 1; the bound of 2 s only stops it if the snap never
    // comes.
    for (double t = 0.1; t < 2 && v != 1; t += 0.016) v = smooth_hover_value(ctx, b, 1, t, true);
    EXPECT_EQ(v, 1);  // snaps within 0.004
}

}  // namespace
}  // namespace zelo_kit::animation
