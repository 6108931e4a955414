/*
 * Checks the steps that turn a Session and a SessionAudio into what the player needs: the layout
 * chosen from the buffers present, the tracks built for that layout, and the gains, loop, speed
 * and start position taken from the session. The order of tracks and of lane gains follows the
 * layout, so the tests compare them by index. The meter tests then cover the levels estimated from
 * the waveform or the sounding note, with a phase that the caller keeps between calls. Tables of
 * cases hold the edge values.
 */
#include <gtest/gtest.h>

#include "murrel-quindle-engine/infra/playback/mix/meters.hpp"
#include "murrel-quindle-engine/infra/playback/mix/mix_controls.hpp"
#include "playback_test_support.hpp"

namespace {

using namespace murrel_quindle_engine::infra::playback::mix;
using namespace murrel_quindle_engine::domain::session;

AudioBuffer tone(double seconds) { return playback_test::stereo_sine(110.0, seconds, 48000, 0.5f); }

// A song of `ms` milliseconds with every lane open.
Session song_session(std::uint64_t ms) {
    Session s;
    s.audio_metadata = AudioMetadata{"song.wav", 48000, 2, ms, ms * 48, 0.5f};
    s.bass_lane = s.backing_lane = s.synth_lane = MixLane{1.0f, false, false};
    return s;
}

// The track names in order; the source track has no name and shows up as nullopt.
std::vector<std::optional<std::string>> names(const std::vector<PlaybackTrack>& tracks) {
    std::vector<std::optional<std::string>> out;
    for (const auto& t : tracks) out.push_back(t.name);
    return out;
}

TEST(PlaybackLayout, FollowsTheBuffersOfTheAudioSet) {
    SessionAudio stems = new_session_audio("song", tone(0.1), tone(0.1), tone(0.1));
    EXPECT_EQ(choose_playback_layout(stems), PlaybackLayout::BassAccompaniment);
    EXPECT_EQ(names(build_playback_tracks(stems, PlaybackLayout::BassAccompaniment)),
              (std::vector<std::optional<std::string>>{"bass", "accompaniment"}));

    // set_playback_audio returns a new set and leaves stems as it was; the synth buffer it adds
    // turns two lanes into three.
    SessionAudio all = set_playback_audio(stems, tone(0.1));
    ASSERT_EQ(choose_playback_layout(all), PlaybackLayout::BassAccompanimentSynth);
    const auto tracks = build_playback_tracks(all, PlaybackLayout::BassAccompanimentSynth);
    EXPECT_EQ(names(tracks), (std::vector<std::optional<std::string>>{"bass", "accompaniment", "synth"}));
    EXPECT_TRUE(tracks[0].handle.shares_with(*all.bass_stem));  // a reference, not a copy
    EXPECT_TRUE(tracks[2].handle.shares_with(*all.synth_buffer));

    // One stem is not enough for the stem layout: without the accompaniment the whole source is
    // played instead.
    SessionAudio one_stem = new_session_audio("song", tone(0.1), tone(0.1), std::nullopt);
    EXPECT_EQ(choose_playback_layout(one_stem), PlaybackLayout::SourceOnly);
    const auto source_synth = set_playback_audio(one_stem, tone(0.1));
    EXPECT_EQ(choose_playback_layout(source_synth), PlaybackLayout::SourceSynth);
    EXPECT_EQ(names(build_playback_tracks(source_synth, PlaybackLayout::SourceSynth)),
              (std::vector<std::optional<std::string>>{std::nullopt, "synth"}));

    // A set made from a single source counts as synth audio, so its track is named and controlled
    // as the synth lane.
    SessionAudio tab = new_single_source_audio("tab://session#rev1", tone(0.1));
    EXPECT_EQ(choose_playback_layout(tab), PlaybackLayout::SynthOnly);
    EXPECT_EQ(names(build_playback_tracks(tab, PlaybackLayout::SynthOnly)),
              (std::vector<std::optional<std::string>>{"synth"}));
}

// Lane gains are stated relative to the master, because the master is applied again on top of
// them. At master 0.5 an open lane therefore has 1.0 here and sounds at 0.5. A table over layouts,
// mutes, solos and odd gains holds this rule.
TEST(MixControls, LaneGainsFollowTheEffectiveStemGainsRelativeToTheMaster) {
    struct Case {
        const char* what;
        PlaybackLayout layout;
        float master;
        MixLane bass, backing, synth;
        // One gain per track of the layout, in track order, so its length also fixes how many
        // lanes the controls must have.
        std::vector<float> expected;
    };
    const MixLane open{1.0f, false, false};
    // A solo on one lane silences the others of the same layout, while lanes outside the layout
    // have no say: the soloed bass leaves the lone synth at 1.7. A gain of 5 is cut to 2 and a NaN
    // becomes 1. With the master at 0 the effective gains are 0, and the small divisor keeps 0 / 0
    // from giving NaN.
    const std::vector<Case> cases = {
        {"all open at master 0.5", PlaybackLayout::BassAccompanimentSynth, 0.5f, {1.5f, false, false}, open, open,
         {1.5f, 1.0f, 1.0f}},
        {"muted bass, soloed synth", PlaybackLayout::BassAccompanimentSynth, 1.0f, {1.0f, true, false}, open,
         {0.8f, false, true}, {0.0f, 0.0f, 0.8f}},
        {"gain above 2 and not finite", PlaybackLayout::BassAccompaniment, 1.0f, {5.0f, false, false},
         {NAN, false, false}, open, {2.0f, 1.0f}},
        {"master 0 still divides by 0.0001", PlaybackLayout::BassAccompaniment, 0.0f, open, open, open, {0.0f, 0.0f}},
        {"soloed synth silences the source", PlaybackLayout::SourceSynth, 1.0f, open, open, {0.5f, false, true},
         {0.0f, 0.5f}},
        {"source plays at 1 beside the synth", PlaybackLayout::SourceSynth, 2.0f, open, open, {0.5f, false, false},
         {1.0f, 0.5f}},
        {"source alone", PlaybackLayout::SourceOnly, 0.3f, open, open, open, {1.0f}},
        {"synth alone: its own gain, no solo or master", PlaybackLayout::SynthOnly, 0.25f, {1.0f, false, true}, open,
         {1.7f, false, false}, {1.7f}},
        {"synth alone and muted", PlaybackLayout::SynthOnly, 1.0f, open, open, {1.7f, true, false}, {0.0f}},
    };
    for (const Case& c : cases) {
        Session s = song_session(10000);
        s.master_volume = c.master;
        s.bass_lane = c.bass;
        s.backing_lane = c.backing;
        s.synth_lane = c.synth;
        const auto controls = build_mix_controls(s, c.layout, 48000, true);
        ASSERT_EQ(controls.lane_gains.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(controls.lane_gains[i], c.expected[i], 1e-5) << c.what << " lane " << i;
            // Checked for itself so that a NaN or infinite gain is reported as such for the lane.
            EXPECT_TRUE(std::isfinite(controls.lane_gains[i])) << c.what;
        }
        // The master is limited to 0 to 2 and travels apart from the lane gains.
        EXPECT_FLOAT_EQ(controls.master_gain, std::clamp(c.master, 0.0f, 2.0f)) << c.what;
        // With the master applied again, the stem lanes sound at their effective gains.
        if (c.layout == PlaybackLayout::BassAccompanimentSynth) {
            const StemGains g = effective_stem_gains(s);
            // In the first case 1.5 x 0.5 = 0.75, the effective gain of the bass. Index 0 is the
            // bass and index 2 the synth.
            EXPECT_NEAR(controls.lane_gains[0] * controls.master_gain, g.bass, 1e-5) << c.what;
            EXPECT_NEAR(controls.lane_gains[2] * controls.master_gain, g.synth, 1e-5) << c.what;
        }
    }
}

TEST(MixControls, LoopSpeedAndTheRestOfTheRecord) {
    Session s = song_session(10000);
    s.speed = 3.0;
    s.loop_region = LoopRegion{2000, 12000, true};  // the end lies past the timeline
    auto c = build_mix_controls(s, PlaybackLayout::SourceOnly, 44100, false);
    ASSERT_TRUE(c.loop_region);
    // Frames are counted at the rate passed in, not at the file's 48 kHz: 2000 ms x 44.1 = 88200.
    // The loop end is cut from 12000 to the 10000 ms of the song, which gives 441000.
    EXPECT_EQ(*c.loop_region, (playback_core::FrameSpan{88200, 441000}));
    EXPECT_FALSE(c.skip_region);
    EXPECT_EQ(c.end_behavior.kind, playback_core::EndBehaviorKind::RestartOnPlay);
    // Speed is limited to 0.5 to 1.5, so 3.0 becomes 1.5 here and 0.1 becomes 0.5 below.
    EXPECT_DOUBLE_EQ(c.speed, 1.5);
    EXPECT_FLOAT_EQ(c.ramp_seconds, 0.004f);
    EXPECT_FALSE(c.playing);

    s.speed = 0.1;
    s.loop_region = LoopRegion{4000, 4000, true};  // empty
    c = build_mix_controls(s, PlaybackLayout::SourceOnly, 44100, true);
    EXPECT_FALSE(c.loop_region);
    EXPECT_DOUBLE_EQ(c.speed, 0.5);
    s.loop_region = LoopRegion{1000, 4000, false};
    // The span itself is valid; the false flag alone turns the loop off.
    EXPECT_FALSE(build_mix_controls(s, PlaybackLayout::SourceOnly, 44100, true).loop_region);
}

TEST(MixControls, StartPositionAndFrameConversions) {
    struct Case {
        std::uint64_t position;
        std::optional<LoopRegion> loop;
        std::uint64_t expected;
    };
    // Close to the end play starts over: with 20 ms left it begins at 0, with 60 ms left it stays.
    // Inside an enabled loop the position is kept, and outside it moves to the loop start. The
    // loop end counts as outside, so 4000 goes back to 2000.
    const std::vector<Case> cases = {
        {9980, std::nullopt, 0},     {9940, std::nullopt, 9940},
        {5000, LoopRegion{2000, 4000, true}, 2000}, {3000, LoopRegion{2000, 4000, true}, 3000},
        {4000, LoopRegion{2000, 4000, true}, 2000}, {5000, LoopRegion{2000, 4000, false}, 5000},
        {1000, LoopRegion{20000, 30000, true}, 10000},  // a loop past the end starts at the end
    };
    for (const Case& c : cases) {
        Session s = song_session(10000);
        s.playback.position_ms = c.position;
        s.loop_region = c.loop;
        EXPECT_EQ(playback_start_position(s), c.expected) << c.position;
    }
    EXPECT_EQ(ms_to_frames(1000, 44100), 44100u);
    EXPECT_EQ(frames_to_ms(22050, 44100), 500u);
    EXPECT_EQ(frames_to_ms(15, 0), 15000u);  // rate 0 counts as 1
    // The product would not fit into 64 bits, so the conversion must stop at the largest value
    // instead of wrapping round to a small one.
    EXPECT_EQ(ms_to_frames(~std::uint64_t{0}, 384000), ~std::uint64_t{0});
}

TEST(PlaybackErrorText, DeviceAndStreamErrorsAreWordedForTheUser) {
    EXPECT_EQ(describe_playback_error(playback_core::PlaybackError::device("no default output device")),
              "Audio output device error: no default output device");
    EXPECT_EQ(describe_playback_error(playback_core::PlaybackError::stream("lost")), "Audio output stream error: lost");
    // Unlike the two above, an input error is not worded as an output device or stream problem.
    EXPECT_EQ(describe_playback_error(playback_core::PlaybackError::invalid_input("playback needs at least one track")),
              "invalid input: playback needs at least one track");
}

TEST(MeterLevels, EstimatesFromTheWaveformOrTheSoundingNote) {
    Session s = song_session(10000);
    s.master_volume = 1.0f;
    // The caller owns the phase; each call moves it on by 0.37 radians, even in silence.
    float phase = 0.0f;
    // No waveform and no note: silence, whatever the gains.
    EXPECT_EQ(playback_meter_levels(s, phase), MeterLevels{});
    EXPECT_NEAR(phase, 0.37f, 1e-6);

    // The bucket under the playhead, scaled by the master without stems.
    s.waveform_overview = {{0.2f, 0.1f}, {0.8f, 0.4f}, {0.6f, 0.3f}};
    s.playback.position_ms = 5000;  // round(2 x 0.5) = bucket 1
    // Reset so that the call ends at a phase of 0.37, the value u is worked out from.
    phase = 0.0f;
    MeterLevels m = playback_meter_levels(s, phase);
    // A small sway between the channels, about 0.0145 here: it lifts the left peak to 0.812 and
    // lowers the right one to 0.788. The RMS levels do not have it.
    const float u = 0.04f * std::sin(0.37f);
    EXPECT_NEAR(m.master_left_rms(), 0.4f, 1e-6);
    EXPECT_NEAR(m.master_left_peak(), (1 + u) * 0.8f, 1e-6);
    EXPECT_NEAR(m.master_right_rms(), 0.97f * 0.4f, 1e-6);
    EXPECT_NEAR(m.master_right_peak(), (1 - u) * 0.8f, 1e-6);
    // The bass and backing meters take a fixed share of the bucket's peak of 0.8, while the synth
    // meter needs a sounding note and stays at 0.
    EXPECT_NEAR(m.bass(), 0.48f * 0.8f, 1e-6);  // no note sounds
    EXPECT_NEAR(m.backing(), 0.85f * 0.8f, 1e-6);
    EXPECT_EQ(m.synth(), 0.0f);

    // A note sounding at the playhead, with stems: the scale follows the lane gains.
    s.waveform_overview.clear();
    BassNote n;
    n.start_ms = 4000;
    n.end_ms = 6000;
    n.velocity = 127;
    s.notes = {n};
    s.has_stems = true;
    s.bass_lane.gain = 0.5f;
    // The phase runs on from the last call, which does no harm because none of the three values
    // checked below depends on it.
    m = playback_meter_levels(s, phase);
    // k comes to 0.14 x 2 + 0.74 = 1.02, so the left RMS is 0.65 x 0.78 x 1.02, about 0.517.
    const float peak = 0.78f, k = 0.14f * (0.5f + 1.0f + 0.5f) + 0.74f * 1.0f;
    EXPECT_NEAR(m.master_left_rms(), 0.65f * peak * k, 1e-5);
    EXPECT_NEAR(m.bass(), 0.5f * peak * 1.12f, 1e-5);
    EXPECT_NEAR(m.synth(), 0.92f, 1e-5);

    // Soloing the bass silences the other meters; loud lanes clamp at 1.
    s.bass_lane = MixLane{2.0f, false, true};
    s.master_volume = 2.0f;
    m = playback_meter_levels(s, phase);
    EXPECT_EQ(m.backing(), 0.0f);
    EXPECT_EQ(m.synth(), 0.0f);
    // Gain and master are both 2, which would take the level past full scale, so the meter must
    // stop at exactly 1.
    EXPECT_EQ(m.bass(), 1.0f);
    for (float v : m.values) EXPECT_TRUE(v >= 0.0f && v <= 1.0f);

    // The phase stays within a turn however long the meters run.
    for (int i = 0; i < 1000; ++i) (void)playback_meter_levels(s, phase);
    // 1000 steps of 0.37 are 370 radians, about 59 turns, so the phase must have been wrapped on
    // the way.
    EXPECT_TRUE(phase >= 0.0f && phase < 2.0f * std::numbers::pi_v<float>);
}

}  // namespace

// With the notes' reach the note under the playhead is found by halving: the same note as the
// walk over every note, a long note under later short ones included.
TEST(MeterLevels, TheReachFindsTheSameSoundingNote) {
    Session s;
    s.master_volume = 1.0f;
    const auto note_of = [](std::uint64_t start, std::uint64_t end, std::uint8_t velocity) {
        BassNote n;
        n.start_ms = start;
        n.end_ms = end;
        n.velocity = velocity;
        return n;
    };
    // Kept by start; the long note 2 outlasts notes 3 and 4.
    s.notes = {note_of(0, 400, 20), note_of(500, 5000, 40), note_of(600, 900, 60), note_of(1000, 1200, 80),
               note_of(1000, 1100, 100), note_of(6000, 6500, 120)};
    // Entry i is the latest end among notes 0 to i, here 400, 5000, 5000, 5000, 5000, 6500. It
    // never falls, which is what allows a search by halving, and it still shows the long note
    // behind the shorter ones.
    std::vector<std::uint64_t> reach;
    std::uint64_t so_far = 0;
    for (const BassNote& n : s.notes) reach.push_back(so_far = std::max(so_far, n.end_ms));
    const std::uint64_t end = murrel_quindle_engine::domain::session::session_end_ms(s);
    // The positions sit on starts and ends and just before them, in the gaps, and past the last
    // note. At 1150 both the note from 500 to 5000 and the one from 1000 to 1200 sound, so the two
    // ways must also agree on which to take.
    for (std::uint64_t p : {0u, 399u, 400u, 450u, 500u, 650u, 900u, 1000u, 1099u, 1150u, 1200u, 4999u, 5000u, 5500u, 6000u,
                            6499u, 6500u, 90000u}) {
        s.playback.position_ms = p;
        // Two phases, both from 0, so that the sway is the same in both results and any difference
        // comes from the note found.
        float walked_phase = 0.0f, halved_phase = 0.0f;
        const MeterLevels walked = playback_meter_levels(s, walked_phase);
        EXPECT_EQ(playback_meter_levels(s, halved_phase, end, reach), walked) << p;
        // A reach of other notes is not used.
        halved_phase = 0.0f;
        // Three entries cannot belong to six notes; the result must still be that of the full
        // walk.
        EXPECT_EQ(playback_meter_levels(s, halved_phase, end, std::span(reach).first(3)), walked) << p;
    }
}
