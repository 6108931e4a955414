/*
 * Renders short stretches through RenderRig and compares them with positions and levels worked out
 * by hand. Ramp tracks make each output sample tell which source frame was read, while constant
 * tracks leave only gain, fades and muting visible. Controls and seeks are sent between renders
 * and take effect in the next one. The tests cover loops, skips, end behaviours, pausing,
 * smoothing, clamping, silence gates, track effects and the pitch shifters of the output block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render_rig.hpp"

namespace {

using namespace playback_core;

// Takes the controls by value, so the caller's own copy stays without a loop. The end frame is not
// part of the loop.
MixControls with_loop(MixControls c, std::uint64_t start, std::uint64_t end) {
    c.loop_region = FrameSpan{start, end};
    return c;
}

void expect_positions(const std::vector<double>& got, const std::vector<double>& expected) {
    // Stops before the indexing below could run past a shorter vector. ASSERT leaves only this
    // helper, so the calling test carries on after a failure.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-3) << "frame " << i;
}

TEST(StudioRender, ALoopCarriesTheOvershootAndNeverReadsPastItsEnd) {
    MixControls c = with_loop(RenderRig::playing(), 100, 200);
    c.speed = 1.5;
    RenderRig rig({RenderRig::ramp_track(1000)}, c, 198);
    expect_positions(rig.positions(1), {198.0});  // now at 199.5
    c.speed = 1.0;
    // The new speed applies from the next step on: 199.5 advances by 1.0, not by 1.5.
    rig.send(c);
    // 199.5 reads frame 199 (clamped to the loop end - 1); 200.5 wraps to 100.5.
    expect_positions(rig.positions(3), {199.0, 100.5, 101.5});
    // The three frames leave the position at 102.5, and the published value drops the fraction.
    EXPECT_EQ(rig.published(), 102u);
}

TEST(StudioRender, PositionRulesAsTables) {
    struct Case {
        const char* what;
        MixControls controls;
        std::uint64_t start;
        std::vector<double> positions;
    };
    MixControls skip = RenderRig::playing();
    // At speed 0.75 the position 49.5 is read as frame 49, since blending in frame 50 would leak
    // skipped audio. The next step, 50.25, lands on exactly 60: a skip does not carry its
    // overshoot.
    skip.skip_region = FrameSpan{50, 60};
    // Unlike a skip, a repeat keeps the overshoot: 999 + 1.5 = 1000.5, which wraps to 0.5 in a
    // track of 1000 frames.
    MixControls repeat = RenderRig::playing(EndBehaviorKind::Repeat);
    repeat.speed = 1.5;
    // The skip from 50 leads to 300, past the loop end, so the position goes to the loop start at
    // 100. That frame is itself skipped, and holding there avoids jumping round without end.
    MixControls trap = with_loop(RenderRig::playing(), 100, 200);
    trap.skip_region = FrameSpan{50, 300};
    // Here the jump from 150 to 250 also passes the loop end, but the loop start at 100 lies
    // outside the skip, so playback continues from it.
    MixControls to_loop = with_loop(RenderRig::playing(), 100, 200);
    to_loop.skip_region = FrameSpan{150, 250};
    MixControls slow = RenderRig::playing();
    slow.speed = 0.5;
    const std::vector<Case> cases{
        {"a skip jumps within the frame", skip, 48, {48, 49, 60, 61}},
        {"reads stop short of the skip", [&] { auto s = skip; s.speed = 0.75; return s; }(), 48, {48, 48.75, 49, 60}},
        {"repeat wraps the overshoot", repeat, 999, {999, 0.5, 2.0}},
        {"a skip over the loop start holds silent there", trap, 48, {48, 49, 0, 0, 0}},
        {"a skip past the loop end jumps to the loop start", to_loop, 148, {148, 149, 100, 101}},
        {"half speed", slow, 10, {10, 10.5, 11, 11.5}},
    };
    for (const Case& c : cases) {
        RenderRig rig({RenderRig::ramp_track(1000)}, c.controls, c.start);
        expect_positions(rig.positions(c.positions.size()), c.positions);
        EXPECT_FALSE(rig.finished()) << c.what;
    }
    // A silent frame and frame 0 both read as 0 in the table, so the published position is what
    // proves where playback is held.
    RenderRig trapped({RenderRig::ramp_track(1000)}, trap, 48);
    trapped.render(10);
    EXPECT_EQ(trapped.published(), 100u);  // stays at the loop start until the controls change
}

TEST(StudioRender, LoopEdgesFadeOverTheRampAtAnySpeed) {
    for (double speed : {1.0, 2.0}) {
        MixControls c = with_loop(RenderRig::playing(), 100, 200);
        // The ramp is 10 output frames long whatever the speed; only the number of output frames
        // in one loop pass changes, 100 at speed 1 and 50 at speed 2.
        c.ramp_seconds = 10.0f / 48000.0f;
        c.speed = speed;
        RenderRig rig({RenderRig::constant_track(1000, 0.5f)}, c, 100);
        const std::size_t frames = static_cast<std::size_t>(100 / speed);
        const std::vector<float> out = rig.render(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const double u_in = std::min(1.0, static_cast<double>(i) / 10.0);
            // The last frame of the pass gives (1 - 1) / 10 = 0, so the fade reaches full silence
            // before the wrap and not after it.
            const double u_out = std::clamp((static_cast<double>(frames - i) - 1.0) / 10.0, 0.0, 1.0);
            // The smaller of the two fades wins, each shaped by u x u x (3 - 2u). Frame 5 has u =
            // 0.5 and a gain of 0.5, giving a sample of 0.25.
            const double smooth = std::min(u_in * u_in * (3 - 2 * u_in), u_out * u_out * (3 - 2 * u_out));
            EXPECT_NEAR(out[i], 0.5 * smooth, 1e-6) << "speed " << speed << " frame " << i;
        }
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[frames / 2], 0.5f);
    }
}

TEST(StudioRender, StopAtFadesOutAndEndsOnItsFrame) {
    MixControls c = RenderRig::playing(EndBehaviorKind::StopAt);
    c.end_behavior.frame = 48000;
    // Output index i is frame 47000 + i, so the fade starts near 48000 - 192 = 47808. The track
    // itself runs to 96000, which means the silence after 48000 comes from the stop.
    c.ramp_seconds = 0.004f;  // 192 frames
    RenderRig rig({RenderRig::constant_track(96000, 0.5f)}, c, 47000);
    const std::vector<float> out = rig.render(2000);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[799], 0.5f);    // frame 47799: not yet fading
    EXPECT_LT(out[900], 0.5f);    // frame 47900: fading
    EXPECT_GT(out[900], 0.0f);
    EXPECT_EQ(out[999], 0.0f);    // frame 47999: faded out
    EXPECT_EQ(out[1500], 0.0f);   // ended
    EXPECT_TRUE(rig.finished());
    EXPECT_FALSE(rig.active());
    EXPECT_EQ(rig.published(), 48000u);
}

TEST(StudioRender, TheEndBehavioursAfterTheEnd) {
    // RestartOnPlay: playing again restarts at frame 0; a seek while ended plays from there.
    RenderRig restart({RenderRig::ramp_track(1000)}, RenderRig::playing(EndBehaviorKind::RestartOnPlay), 998);
    expect_positions(restart.positions(4), {998, 999, 0, 0});
    EXPECT_TRUE(restart.finished());
    // Rendering on while ended must not restart anything; only the play command that follows does.
    restart.render(5);
    restart.send(RenderRig::playing(EndBehaviorKind::RestartOnPlay));
    expect_positions(restart.positions(2), {0, 1});
    EXPECT_FALSE(restart.finished());

    restart.seek(998);
    restart.positions(4);
    ASSERT_TRUE(restart.finished());
    // The seek comes before the play command, so playback resumes at 300 instead of restarting at
    // 0.
    restart.seek(300);
    restart.send(RenderRig::playing(EndBehaviorKind::RestartOnPlay));
    expect_positions(restart.positions(2), {300, 301});

    // Stop: a seek moves the position, but playback stays ended.
    RenderRig stop({RenderRig::ramp_track(1000)}, RenderRig::playing(EndBehaviorKind::Stop), 999);
    stop.positions(3);
    ASSERT_TRUE(stop.finished());
    stop.seek(300);
    stop.send(RenderRig::playing(EndBehaviorKind::Stop));
    expect_positions(stop.positions(2), {0, 0});
    EXPECT_TRUE(stop.finished());
    // The position follows the seek although the output above stayed silent.
    EXPECT_EQ(stop.published(), 300u);
}

TEST(StudioRender, PauseIsSilentFromTheNextBlockAndSeeksClampToTheLastFrame) {
    RenderRig rig({RenderRig::ramp_track(1000)}, RenderRig::playing(), 10);
    expect_positions(rig.positions(2), {10, 11});
    MixControls paused = RenderRig::playing();
    paused.playing = false;
    rig.send(paused);
    expect_positions(rig.positions(3), {0, 0, 0});
    // Frames 10 and 11 were played, and the three paused frames leave the position at 12.
    EXPECT_EQ(rig.published(), 12u);
    EXPECT_FALSE(rig.active());
    rig.seek(5000);
    // The seek is taken up by a render even while paused, and since a paused render does not
    // advance, the clamped 999 stays.
    rig.render(1);
    EXPECT_EQ(rig.published(), 999u);
}

TEST(StudioRender, GainChangesGlideThroughTheOnePoleSmoother) {
    RenderRig rig({RenderRig::constant_track(48000, 0.5f)}, RenderRig::playing());
    MixControls c = RenderRig::playing();
    c.master_gain = 0.0f;
    rig.send(c);
    // 720 frames at 48000 Hz are one time constant of the smoother, so a glide from 1 to 0 should
    // have exp(-1), about 0.368, left.
    const std::vector<float> out = rig.render(720);  // 15 ms
    EXPECT_GT(out[0], 0.49f);                          // not applied at once
    EXPECT_NEAR(out[719] / 0.5f, std::exp(-1.0f), 0.002f);  // about 37 % remains
}

TEST(StudioRender, TheMixIsClampedBeforeTheEdgeGain) {
    MixControls c = with_loop(RenderRig::playing(), 0, 100);
    c.ramp_seconds = 10.0f / 48000.0f;
    RenderRig rig({RenderRig::constant_track(1000, 0.8f), RenderRig::constant_track(1000, 0.8f)}, c);
    const std::vector<float> out = rig.render(50);
    // Frame 5 is halfway up the 10-frame ramp. Clamping 0.8 + 0.8 to 1.0 first gives 0.5; applying
    // the gain first would give 0.8.
    EXPECT_NEAR(out[5], 0.5f, 1e-6f);  // smooth(0.5) of the clamped 1.0, not of 1.6
    EXPECT_EQ(out[30], 1.0f);
}

TEST(StudioRender, SilenceGatesMuteTheirTrackAndAShortTrackEndsInSilence) {
    RendererConfig config;
    config.initial_controls = RenderRig::playing();
    config.tracks = PreparedFramesList{{RenderRig::constant_track(100, 0.25f), RenderRig::constant_track(50, 0.5f)}};
    config.silence_schedule = TrackSilenceSchedule{{{0, {{10, 20}}}}, 48000};
    RenderRig rig(std::move(config));
    const std::vector<float> out = rig.render(100);
    EXPECT_FLOAT_EQ(out[5], 0.75f);
    EXPECT_FLOAT_EQ(out[15], 0.5f);   // track 0 is silent in [10, 20)
    EXPECT_FLOAT_EQ(out[25], 0.75f);
    EXPECT_FLOAT_EQ(out[75], 0.25f);  // track 1 has ended
    EXPECT_TRUE(rig.renderer->first_render_begun);
    // Even an empty schedule is refused now, because the check depends on rendering having begun
    // and not on what the schedule holds.
    EXPECT_TRUE(admit_silence_schedule(*rig.renderer, TrackSilenceSchedule{{}, 48000}).error().is<
                SilenceScheduleError::AfterFirstRender>());
}

TEST(StudioRender, EffectSettingsArriveThroughTheirSlots) {
    RenderRig rig({RenderRig::constant_track(48000, 0.25f)}, RenderRig::playing());
    ASSERT_TRUE(rig.renderer->effect_slots[0].has_value());
    EXPECT_TRUE(rig.renderer->effect_slots[0]->idle);
    fx_core::TrackEffectsSettings loud;
    loud.bypass = false;
    loud.compressor.values.makeup_db = 6.0f;
    loud.compressor.enabled = true;
    // The signal of 0.25 is about -12 dB, below this threshold, so once settled the compressor
    // adds only its makeup gain: 0.25 x 1.995 is about 0.499.
    loud.compressor.values.threshold_db = 0.0f;
    ASSERT_EQ(rig.handover->controls.effect_settings.size(), 1u);
    // Ownership of the settings passes to the slot, and the renderer picks them up while
    // rendering; the effect slot is not touched directly.
    sync_core::publish_latest(rig.handover->controls.effect_settings[0],
                              std::make_unique<fx_core::TrackEffectsSettings>(loud));
    // Long enough for the release of the reduction caught while the threshold glided up.
    const std::vector<float> out = rig.render(48000);
    EXPECT_FALSE(rig.renderer->effect_slots[0]->idle);
    EXPECT_NEAR(out[47999], 0.25f * std::pow(10.0f, 6.0f / 20.0f), 0.002f);
}

TEST(StudioRender, TheOutputBlockRunsThePitchShifters) {
    RenderRig rig({RenderRig::ramp_track(1000)}, RenderRig::playing(), 0);
    std::vector<float> left(64), right(64);
    render_output_block(*rig.renderer, left, right);
    EXPECT_NEAR(left[10], 0.010f, 1e-6f);  // no shift: passed through at once
    // Set between two blocks, so the first runs unshifted and the second must bring the new value
    // to both channels alike.
    set_pitch_control(*rig.handover->pitch_control, 12.0f);
    render_output_block(*rig.renderer, left, right);
    EXPECT_EQ(rig.renderer->left_shifter.shift, 12.0f);
    EXPECT_EQ(rig.renderer->right_shifter.shift, 12.0f);
}

}  // namespace
