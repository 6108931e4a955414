/*
 * Checks how cues sound once mixed and how a cue output behaves from opening to closing. CueRig
 * joins an output and a mixer without a device, so a test opens cues and renders blocks by hand,
 * each block going on where the last one stopped. The expected levels rest on a full gain of 0.35
 * and a fade of 288 frames at 48000 Hz. The last test runs an output worker on the null host
 * instead, to follow the handover through the channel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "audio-io/device/hosts/simulated.hpp"
#include "playback-core/cue/cue.hpp"
#include "test-support/allocation_counter.hpp"

namespace {

using namespace playback_core;

constexpr std::uint32_t kRate = 48000;

// A stereo cue whose frame f is value(f) on both sides.
template <class F>
pcm_core::SharedAudioBuffer cue_of(std::size_t frames, F value, std::uint32_t rate = kRate) {
    pcm_core::AudioBuffer b{pcm_core::Stereo{}, {}, rate, false};
    for (std::size_t f = 0; f < frames; ++f) {
        b.samples.push_back(value(f));
        b.samples.push_back(value(f));
    }
    return pcm_core::share_audio_buffer(std::move(b));
}
pcm_core::SharedAudioBuffer constant_cue(std::size_t frames, float v) {
    return cue_of(frames, [v](std::size_t) { return v; });
}

struct CueRig {
    CueRig() {
        auto [o, m] = new_cue_mixer(kRate);
        output.emplace(std::move(o));
        mixer = std::move(m);
    }
    std::vector<float> render(std::size_t n) {
        // Filled with 7, which no cue here can produce, so a frame left unwritten by the mixer
        // shows up.
        std::vector<float> left(n, 7.0f), right(n, 7.0f);
        render_cue_block(*mixer, left, right, n);
        return left;
    }
    std::optional<CueOutput> output;
    std::unique_ptr<CueMixer> mixer;
};

TEST(CueFade, SixMillisecondsAtLeastOneFrame) {
    EXPECT_EQ(cue_fade_frames(48000), 288u);
    // 0.006 * 44100 is 264.6 and is cut to 264; at a rate of 100 the 0.6 would be cut to 0 and is
    // raised to 1.
    EXPECT_EQ(cue_fade_frames(44100), 264u);
    EXPECT_EQ(cue_fade_frames(100), 1u);
    EXPECT_EQ(cue_fade_frames(0), 1u);
}

TEST(CueMixer, ACueFadesInAndOutOverSixMilliseconds) {
    CueRig rig;
    ASSERT_TRUE(open_cue_output(*rig.output, constant_cue(1000, 1.0f)));
    const auto out = rig.render(1200);
    const float F = 288.0f;
    // The fade-in gives frame i a gain of (i + 1) / 288, so even the first frame sounds and frame
    // 287 is the first at full gain.
    EXPECT_FLOAT_EQ(out[0], 0.35f / F);
    EXPECT_FLOAT_EQ(out[286], 0.35f * 287.0f / F);
    EXPECT_FLOAT_EQ(out[287], 0.35f);
    EXPECT_FLOAT_EQ(out[712], 0.35f);  // the first of the last 288 frames, still at full gain
    // On the way out the gain is the number of frames left, this one included, over 288: 287 at
    // frame 713 and 1 at frame 999.
    EXPECT_FLOAT_EQ(out[713], 0.35f * 287.0f / F);
    EXPECT_FLOAT_EQ(out[999], 0.35f / F);
    for (std::size_t i = 1000; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(CueMixer, AShortCueNeverReachesFullGain) {
    CueRig rig;
    ASSERT_TRUE(open_cue_output(*rig.output, constant_cue(100, 1.0f)));
    const auto out = rig.render(200);
    // With only 100 frames to rise in, the gain cannot pass 100/288; the small addition allows for
    // rounding.
    for (std::size_t i = 0; i < 100; ++i) ASSERT_LE(out[i], 0.35f * 100.0f / 288.0f + 1e-7f) << i;
    EXPECT_GT(out[50], 0.0f);
}

TEST(CueMixer, NonFiniteSamplesPlayAsSilence) {
    CueRig rig;
    ASSERT_TRUE(open_cue_output(*rig.output, cue_of(600, [](std::size_t f) {
                                    return f < 300 ? std::numeric_limits<float>::quiet_NaN() : 4.0f;
                                })));
    const auto out = rig.render(600);
    EXPECT_EQ(out[299], 0.0f);
    // Frame 300 lies beyond the 288-frame fade-in and has 300 frames left, so no fade touches it
    // and the clamp alone decides the level.
    EXPECT_FLOAT_EQ(out[300], 0.35f);  // clamped to 1
}

TEST(CueMixer, OnlyTheNewestOfTwoWaitingCuesIsHeard) {
    CueRig rig;
    auto older = constant_cue(1000, 0.5f);
    ASSERT_TRUE(open_cue_output(*rig.output, older));
    // One reference is held here and one by the waiting track. Nothing is rendered before the next
    // count, so the drop to 1 comes from publishing the second cue.
    EXPECT_EQ(older.use_count(), 2);
    ASSERT_TRUE(open_cue_output(*rig.output, constant_cue(1000, -0.5f)));
    EXPECT_EQ(older.use_count(), 1);  // freed by the publisher
    // The older cue is positive and the newer negative, so any sample above zero would come from
    // the older one.
    for (float x : rig.render(900)) ASSERT_LE(x, 0.0f);
}

TEST(CueMixer, ANewCueCrossFadesWithTheOneStillSounding) {
    CueRig rig;
    // The old cue shows its read position: frame f holds f / 10000.
    ASSERT_TRUE(open_cue_output(*rig.output, cue_of(5000, [](std::size_t f) { return static_cast<float>(f) / 10000.0f; })));
    // Takes the old cue past its fade-in and leaves its read position at frame 1000, where
    // old_sample starts below.
    rig.render(1000);
    ASSERT_TRUE(open_cue_output(*rig.output, constant_cue(2000, -0.5f)));
    const auto out = rig.render(400);
    for (std::size_t i = 0; i < 288; ++i) {
        // The new cue's weight m rises to 1 while the old one gets the rest. At i = 143, m is 0.5
        // and the old sample 0.1143, so mixed is -0.25 + 0.05715 = -0.19285.
        const float m = static_cast<float>(i + 1) / 288.0f;
        const float old_sample = static_cast<float>(1000 + i) / 10000.0f;
        const float mixed = -0.5f * m + old_sample * (1.0f - m);
        ASSERT_NEAR(out[i], 0.35f * mixed, 1e-6f) << i;
    }
    for (std::size_t i = 288; i < 400; ++i) ASSERT_FLOAT_EQ(out[i], 0.35f * -0.5f) << i;
}

TEST(CueMixer, ACueArrivingDuringACrossFadeWaitsForItsEnd) {
    CueRig rig;
    ASSERT_TRUE(open_cue_output(*rig.output, constant_cue(5000, 0.5f)));
    rig.render(500);
    ASSERT_TRUE(open_cue_output(*rig.output, constant_cue(5000, -0.5f)));
    rig.render(100);  // the fade is a third done
    ASSERT_TRUE(open_cue_output(*rig.output, constant_cue(5000, 0.25f)));
    // 100 + 188 = 288, so this block ends on the last frame of the fade, with the second cue alone
    // at full gain.
    const auto mid = rig.render(188);  // nothing new until the fade has ended
    EXPECT_FLOAT_EQ(mid.back(), 0.35f * -0.5f);
    // The waiting cue starts its own 288-frame fade here, and the last frame of the block is the
    // first with that cue alone.
    const auto next = rig.render(288);
    EXPECT_FLOAT_EQ(next.back(), 0.35f * 0.25f);
}

TEST(CueMixer, RenderingNeitherAllocatesNorFrees) {
    CueRig rig;
    std::vector<float> left(512), right(512);
    std::size_t allocations = 0, frees = 0;
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(open_cue_output(*rig.output, constant_cue(700, 0.5f)));
        // Created after the cue is opened, because opening allocates. The three blocks cover 1536
        // frames, more than the cue's 700, so its start and its end both fall within the count.
        test_support::AllocationCounter counter;
        for (int b = 0; b < 3; ++b) render_cue_block(*rig.mixer, left, right, left.size());
        allocations += counter.allocations();
        frees += counter.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
}

TEST(CueOutput, ABufferAtAnotherRateIsRefused) {
    CueRig rig;
    auto cue = cue_of(100, [](std::size_t) { return 0.5f; }, 44100);
    auto opened = open_cue_output(*rig.output, cue);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "invalid input: cue rate differs from the output");
    // The refused buffer has been let go, and the next line shows that nothing was left waiting
    // for the mixer.
    EXPECT_EQ(cue.use_count(), 1);
    EXPECT_EQ(rig.output->producer.state().newest.load(), nullptr);
}

TEST(CueOutput, ClosesWithItsOutput) {
    audio_io::OutputConfig config;
    config.host = audio_io::new_null_host(audio_io::Pacing::Free);
    auto channel = std::make_shared<CueOutputChannel>();
    auto worker = audio_io::spawn_output_worker(config, cue_mixer_factory(channel));
    ASSERT_TRUE(worker) << worker.error().message();
    // Taking the output without waiting relies on the factory having filled the channel by the
    // time the spawn returns.
    auto output = take_cue_output(*channel);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->output_sample_rate, 48000u);
    EXPECT_TRUE(open_cue_output(*output, constant_cue(100, 0.5f)));
    audio_io::stop_output_worker(*worker);
    // The mixer is gone after the stop, so publish refuses the track and open_cue_output passes on
    // the stream error.
    auto closed = open_cue_output(*output, constant_cue(100, 0.5f));
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().message(), "audio stream error: the cue output has closed");
}

}  // namespace
