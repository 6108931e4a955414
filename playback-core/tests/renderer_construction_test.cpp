/*
 * Builds renderers from chosen tracks, rates and settings and checks the state they start in. Most
 * tests go through RenderRig, which takes either tracks with controls or a whole RendererConfig;
 * they then read the handover for status and project length, and the renderer for its slots, gates
 * and position. A configuration error is recorded as a status beside a renderer that still exists
 * but stays paused, whereas a refused startup notice makes build_renderer itself fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render_rig.hpp"

namespace {

using namespace playback_core;

// Sets only the controls and the tracks, so a caller can spoil one further field and know which
// one caused the error.
RendererConfig config_of(std::vector<PreparedFrames> tracks, MixControls controls = RenderRig::playing()) {
    RendererConfig config;
    config.initial_controls = std::move(controls);
    config.tracks = PreparedFramesList{std::move(tracks)};
    return config;
}

TEST(RendererConstruction, StartPositionAndProjectLength) {
    // The requested start of 5000 lies beyond both tracks and is clamped: the project length is
    // max(100, 300) = 300, which puts the last frame at 299.
    RenderRig beyond({RenderRig::ramp_track(100), RenderRig::ramp_track(300)}, RenderRig::playing(), 5000);
    EXPECT_EQ(beyond.handover->project_length, 300u);
    EXPECT_EQ(beyond.renderer->position, 299.0);  // the last frame
    EXPECT_EQ(beyond.published(), 299u);
    EXPECT_TRUE(beyond.active());
    EXPECT_FALSE(beyond.handover->status.has_value());

    // With no tracks there is no last frame to clamp to, so the position must settle at 0 instead
    // of at length - 1.
    RenderRig empty({}, RenderRig::playing(), 5000);
    EXPECT_EQ(empty.handover->project_length, 0u);
    EXPECT_EQ(empty.renderer->position, 0.0);
    EXPECT_TRUE(empty.renderer->effect_slots.empty());
    EXPECT_EQ(empty.render(4), (std::vector<float>(4, 0.0f)));
}

TEST(RendererConstruction, EveryTrackGetsAnIdleEffectSlotAndAnEmptyGate) {
    RenderRig rig({RenderRig::ramp_track(10), RenderRig::ramp_track(10), RenderRig::ramp_track(10)},
                  RenderRig::playing());
    ASSERT_EQ(rig.renderer->effect_slots.size(), 3u);
    for (const auto& slot : rig.renderer->effect_slots) {
        ASSERT_TRUE(slot.has_value());
        EXPECT_TRUE(slot->idle);
    }
    EXPECT_EQ(rig.renderer->gates.size(), 3u);
    EXPECT_EQ(rig.handover->controls.effect_settings.size(), 3u);
    EXPECT_EQ(rig.renderer->left_shifter.sample_rate, 48000.0f);  // one shifter per channel at the output rate
    EXPECT_EQ(rig.renderer->right_shifter.sample_rate, 48000.0f);
}

TEST(RendererConstruction, ConfigurationErrorsAreRecordedAndTheRendererStartsPaused) {
    fx_core::TrackEffectsSettings bad_schema;
    bad_schema.schema_version = 2;
    struct Case {
        const char* text;
        RendererConfig config;
    };
    std::vector<Case> cases;
    {
        RendererConfig c = config_of({RenderRig::ramp_track(10), RenderRig::ramp_track(10)});
        // The expected text is that of index 1, so the earliest faulty entry decides the message
        // even though later entries are out of range.
        c.track_effects = {{}, bad_schema, {}, {}};  // index 1 is invalid, 2 and 3 are outside
        cases.push_back({"invalid input: invalid track effects setting: schema version", std::move(c)});
    }
    {
        RendererConfig c = config_of({RenderRig::ramp_track(10), RenderRig::ramp_track(10)});
        c.track_effects = {{}, {}, {}};
        cases.push_back({"invalid input: track effects index 2 is outside the 2 prepared slots", std::move(c)});
    }
    {
        RendererConfig c = config_of({RenderRig::ramp_track(10)});
        c.silence_schedule = TrackSilenceSchedule{{{3, {{0, 1}}}}, 48000};
        cases.push_back({"invalid input: track silence index 3 is outside the 1 prepared tracks", std::move(c)});
    }
    {
        RendererConfig c = config_of({RenderRig::ramp_track(10)});
        // Naming settings for a track, even default ones, turns a rate below 8000 into an error;
        // without them the same rate is accepted, as the low-rate test below shows.
        c.output_rate = 4000;
        c.track_effects = {{}};
        cases.push_back(
            {"invalid input: track effects require a sample rate in 8000..=384000 Hz, received 4000", std::move(c)});
    }
    {
        RendererConfig c;
        c.initial_controls = RenderRig::playing();
        pcm_core::AudioBuffer good{pcm_core::Stereo{}, {0.1f, 0.1f, 0.2f, 0.2f}, 48000, false};
        // Zero channels leave nothing to play. The good buffer in front shows that one bad track
        // is enough to silence the whole renderer.
        pcm_core::AudioBuffer bad{pcm_core::Multi{0}, {}, 48000, false};
        c.tracks = DirectBuffers{{{std::nullopt, good}, {std::nullopt, bad}}};
        cases.push_back(
            {"unsupported channel layout: playback needs at least one source channel", std::move(c)});
    }
    // The loop variable is not const because the config is moved into the rig; the text stays
    // readable afterwards.
    for (Case& c : cases) {
        RenderRig rig(std::move(c.config));
        ASSERT_TRUE(rig.handover->status.has_value()) << c.text;
        EXPECT_EQ(rig.handover->status->message(), c.text);
        // The controls asked for playback, so a false value here comes from the error and not from
        // the input.
        EXPECT_FALSE(rig.renderer->mix.playing) << c.text;
        EXPECT_EQ(rig.render(3), (std::vector<float>(3, 0.0f))) << c.text;
    }
}

TEST(RendererConstruction, ALowRateLeavesTheEffectSlotsEmptyWithoutAnError) {
    RenderRig rig({RenderRig::ramp_track(10)}, RenderRig::playing(), 0, 4000);
    ASSERT_EQ(rig.renderer->effect_slots.size(), 1u);
    EXPECT_FALSE(rig.renderer->effect_slots[0].has_value());
    EXPECT_FALSE(rig.handover->status.has_value());
    // Missing effect slots must not stop playback: the second output frame still reads source
    // frame 1.
    EXPECT_NEAR(rig.positions(2)[1], 1.0, 1e-4);
}

TEST(RendererConstruction, SettingsForTracksPastSixtyFourHaveNoSlot) {
    std::vector<PreparedFrames> tracks;
    for (int i = 0; i < 65; ++i) tracks.push_back(RenderRig::constant_track(4, 0.01f));
    RenderRig rig(std::move(tracks), RenderRig::playing());
    EXPECT_EQ(rig.renderer->effect_slots.size(), 64u);
    EXPECT_EQ(rig.renderer->mix.lanes.size(), 65u);
    // All 65 lanes are heard, 65 x 0.01 = 0.65. Dropping the lane that has no slot would give
    // 0.64, far outside the tolerance.
    EXPECT_NEAR(rig.render(1)[0], 0.65f, 1e-5f);
}

TEST(RendererConstruction, AStarterThatStoppedWaitingEndsConstruction) {
    for (ConstructionNotice refused : {ConstructionNotice::Begun, ConstructionNotice::Complete}) {
        RendererConfig c = config_of({RenderRig::ramp_track(10)});
        std::vector<ConstructionNotice> seen;
        c.startup.report_slot = std::make_shared<FactoryReportSlot>();
        // Returning false tells construction to give up. The lambda holds seen and refused by
        // reference, so both must outlive the build.
        c.startup.notify = [&](ConstructionNotice n) {
            seen.push_back(n);
            return n != refused;
        };
        auto built = build_renderer(std::move(c));
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(built.error().message(), "audio stream error: output startup is no longer being awaited");
        // The refused notice must be the last one sent, so a refusal of Begun is never followed by
        // Complete.
        EXPECT_EQ(seen.back(), refused);
    }
}

}  // namespace
