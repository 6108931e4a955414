/*
 * Checks the preparation of sources for playback, which reads any accepted layout as stereo and
 * delivers separate left and right channels at the output rate. The left-only and mono entry
 * points are held to the stereo preparation's exact samples, directly or through one another.
 * One-pass conversion by convert_finite_buffer serves as a second route: frame counts may differ
 * by rounding, while common frames must be identical. Quality tests measure synthetic tones with
 * the helpers from signal.hpp, and the last test covers ratios at which the resampler can't be
 * flushed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "resample-core/convert.hpp"
#include "resample-core/playback_frames.hpp"
#include "resample-core/source_frames.hpp"
#include "signal.hpp"

namespace {

using namespace resample_core;
using pcm_core::AudioBuffer;
using prepared::storage::buffers::prepare_playback_frames;

std::string error_text(const ResampleError& e) { return describe_resample_error(e); }

TEST(SourceFrameStereo, ReadsAnyLayoutAsStereo) {
    using prepared::source::frames::source_frame_stereo;
    // One-channel sources, whether tagged Mono or Multi{1}, feed both sides with the same sample,
    // and the planar flag makes no difference to them.
    const AudioBuffer mono{pcm_core::Mono{}, {0.5f, -0.25f}, 8000, true};
    EXPECT_EQ(source_frame_stereo(mono, 1), (std::pair{-0.25f, -0.25f}));
    const AudioBuffer one{pcm_core::Multi{1}, {0.5f, -0.25f}, 8000, false};
    EXPECT_EQ(source_frame_stereo(one, 0), (std::pair{0.5f, 0.5f}));
    // The planes are {1, 2} and {3, 4}, so frame 1 is the second entry of each, not the adjacent
    // pair 3 and 4.
    const AudioBuffer planar{pcm_core::Stereo{}, {1.f, 2.f, 3.f, 4.f}, 8000, true};
    EXPECT_EQ(source_frame_stereo(planar, 1), (std::pair{2.f, 4.f}));
    // The expected sides are means of alternate channels: (1 + 3 + 5) / 3 = 3 on the left and (2 +
    // 4 + 6) / 3 = 4 on the right. With three channels the left is (1 + 3) / 2 = 2 and the right
    // is the middle channel alone, also 2.
    const AudioBuffer six{pcm_core::Multi{6}, {1.f, 2.f, 3.f, 4.f, 5.f, 6.f}, 8000, false};
    EXPECT_EQ(source_frame_stereo(six, 0), (std::pair{3.f, 4.f}));
    const AudioBuffer three{pcm_core::Multi{3}, {1.f, 2.f, 3.f}, 8000, false};
    EXPECT_EQ(source_frame_stereo(three, 0), (std::pair{2.f, 2.f}));
}

TEST(PreparePlaybackFrames, RejectsUnplayableSources) {
    auto zero_rate = prepare_playback_frames(AudioBuffer{pcm_core::Mono{}, {0.f}, 0, false}, 48000);
    ASSERT_FALSE(zero_rate);
    EXPECT_EQ(error_text(zero_rate.error()), "unsupported sample rate: 0");
    // A layout without channels is refused up front, though the buffer does hold a sample; there
    // is nothing to read a frame from.
    auto no_channels = prepare_playback_frames(AudioBuffer{pcm_core::Multi{0}, {0.f}, 44100, false}, 48000);
    ASSERT_FALSE(no_channels);
    EXPECT_EQ(error_text(no_channels.error()), "unsupported channel layout: playback needs at least one source channel");
}

TEST(PreparePlaybackFrames, EqualRatesCopyTheStereoView) {
    const AudioBuffer mono{pcm_core::Mono{}, {0.1f, 0.2f, 0.3f}, 48000, false};
    auto m = prepare_playback_frames(mono, 48000);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->left, mono.samples);
    EXPECT_EQ(m->right, mono.samples);
    // Two six-channel frames at an equal rate: the samples skip the filter but are still folded to
    // stereo. The second frame gives (0 + 3 + 0) / 3 = 1 on both sides.
    const AudioBuffer six{pcm_core::Multi{6}, {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 0.f, 0.f, 3.f, 3.f, 0.f, 0.f}, 44100, false};
    auto s = prepare_playback_frames(six, 44100);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->left, (std::vector<float>{3.f, 1.f}));
    EXPECT_EQ(s->right, (std::vector<float>{4.f, 1.f}));
}

TEST(FrameCounts, PlaybackRoundsUpAndOnePassRoundsToNearest) {
    // One frame from rate 3 to 1 is a third of a frame: playback rounds it up to 1, one pass
    // rounds it to 0. 132301 frames from 44100 to 48000 are 144001.09, hence 144002 against
    // 144001. At 918.75 both arrive at 919.
    const struct {
        std::size_t frames;
        std::uint32_t from, to;
        std::size_t playback, one_pass;
    } cases[] = {
        {1000, 48000, 44100, 919, 919},
        {10, 3, 2, 7, 7},
        {1, 3, 1, 1, 0},
        {0, 44100, 48000, 0, 0},
        {44100 * 3 + 1, 44100, 48000, 144002, 144001},
        {5000, 8000, 384000, 240000, 240000},
    };
    for (const auto& tc : cases) {
        const AudioBuffer stereo{pcm_core::Stereo{}, std::vector<float>(tc.frames * 2, 0.25f), tc.from, false};
        auto p = prepare_playback_frames(stereo, tc.to);
        ASSERT_TRUE(p) << error_text(p.error());
        EXPECT_EQ(p->left.size(), tc.playback) << tc.frames << " at " << tc.from << " to " << tc.to;
        EXPECT_EQ(p->right.size(), tc.playback);
        auto c = finite::convert::convert_finite_buffer(stereo, tc.to);
        ASSERT_TRUE(c) << error_text(c.error());
        EXPECT_EQ(c->frame_count(), tc.one_pass) << tc.frames << " at " << tc.from << " to " << tc.to;
        EXPECT_EQ(c->sample_rate, tc.to);
        EXPECT_FALSE(c->planar);
        EXPECT_EQ(c->layout, pcm_core::ChannelLayout(pcm_core::Stereo{}));
    }
}

// The left channel alone is the stereo preparation's left, sample for sample, for a song at the
// rate itself, up and down, a chunk's edge, a part shorter than a chunk, a stereo source, and
// the same failures.
TEST(PreparePlaybackLeft, IsTheStereoPreparationsLeftChannel) {
    using prepared::storage::buffers::prepare_playback_left;
    struct Case {
        std::size_t frames;
        std::uint32_t from, to;
        bool stereo;
    };
    const Case cases[] = {{44100 * 2 + 17, 44100, 48000, false}, {9000, 44100, 44100, false}, {4096, 44100, 22050, false},
                          {300, 44100, 96000, false},            {20000, 48000, 44100, true}, {1, 44100, 48000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames " + std::to_string(c.from) + " -> " + std::to_string(c.to));
        const std::size_t ch = c.stereo ? 2 : 1;
        std::vector<float> samples(c.frames * ch);
        // Flipping the sign of every third sample adds strong high frequencies to a slow sine,
        // which gives the filter real work. In the stereo case neighbouring samples differ, so a
        // mix-up of left and right would show.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.013f * float(i)) * (i % 3 == 0 ? -1.f : 1.f);
        const AudioBuffer b = c.stereo ? AudioBuffer{pcm_core::Stereo{}, samples, c.from, false}
                                       : AudioBuffer{pcm_core::Mono{}, samples, c.from, false};
        auto both = prepare_playback_frames(b, c.to);
        auto left = prepare_playback_left(b, c.to);
        ASSERT_TRUE(both && left);
        EXPECT_EQ(*left, both->left);
    }
    // The left-only path must refuse a zero source rate and a layout without channels, as the
    // stereo one does.
    EXPECT_FALSE(prepare_playback_left(AudioBuffer{pcm_core::Mono{}, {0.f}, 0, false}, 48000));
    EXPECT_FALSE(prepare_playback_left(AudioBuffer{pcm_core::Multi{0}, {0.f}, 44100, false}, 48000));
}

// Mono samples read in place come out as the mono buffer holding them would.
TEST(PreparePlaybackMono, IsTheMonoBuffersPreparationWithoutTheBuffer) {
    using prepared::storage::buffers::prepare_playback_left;
    using prepared::storage::buffers::prepare_playback_mono;
    struct Case {
        std::size_t frames;
        std::uint32_t from, to;
    };
    // Besides the lengths and ratios of the previous test, an empty source and an output rate of 0
    // must agree as well.
    const Case cases[] = {{44100 * 2 + 17, 44100, 48000}, {9000, 44100, 44100}, {4096, 44100, 22050},
                          {300, 44100, 96000},            {20000, 48000, 44100}, {1, 44100, 48000},
                          {0, 44100, 48000},              {3000, 1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames " + std::to_string(c.from) + " -> " + std::to_string(c.to));
        std::vector<float> samples(c.frames);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.017f * float(i)) * (i % 5 == 0 ? -1.f : 1.f);
        auto expected = prepare_playback_left(AudioBuffer{pcm_core::Mono{}, samples, c.from, false}, c.to);
        auto mono = prepare_playback_mono(samples, c.from, c.to);
        ASSERT_TRUE(expected && mono);
        EXPECT_EQ(*mono, *expected);
    }
    // Only the source rate makes this fail: an output rate of 0 is accepted, a source rate of 0 is
    // not.
    EXPECT_FALSE(prepare_playback_mono(std::vector<float>{0.f}, 0, 48000));
}

TEST(PreparePlaybackFrames, ZeroOutputRateCountsAsOne) {
    // With an output rate of 1, 3000 frames at 1000 Hz last three seconds and give 3 frames.
    // convert_finite_buffer, in contrast, refuses a target of 0.
    auto p = prepare_playback_frames(AudioBuffer{pcm_core::Mono{}, std::vector<float>(3000, 0.f), 1000, false}, 0);
    ASSERT_TRUE(p) << error_text(p.error());
    EXPECT_EQ(p->left.size(), 3u);
}

TEST(ResampleQuality, OneKilohertzSineStaysCleanGoingTo44100) {
    const auto tone = resample_test::sine(1000.0, 48000.0, 48000 * 2);
    const AudioBuffer mono{pcm_core::Mono{}, tone, 48000, false};
    auto one_pass = finite::convert::convert_finite_buffer(mono, 44100);
    ASSERT_TRUE(one_pass);
    // The amplitude is fixed at 0.5 and only the phase is fitted, so a change of level counts as
    // error too. Skipping 512 frames at each end leaves out the edges, where the filter overlaps
    // silence. -80 dB means an error power below 1/100000000 of the tone's.
    EXPECT_LT(resample_test::residual_db(one_pass->samples, 1000.0, 44100.0, 0.5, 512), -80.0);
    auto streamed = prepare_playback_frames(mono, 44100);
    ASSERT_TRUE(streamed);
    EXPECT_LT(resample_test::residual_db(streamed->left, 1000.0, 44100.0, 0.5, 512), -80.0);
    // Both paths use the same filter from the same start: their common frames agree exactly.
    for (std::size_t k = 0; k < one_pass->samples.size(); ++k) ASSERT_EQ(one_pass->samples[k], streamed->left[k]) << k;
}

TEST(ResampleQuality, ToneAboveTheNewNyquistIsSuppressed) {
    // 23000 Hz lies above 22050, half the new rate. Without suppression it would fold back to
    // 44100 - 23000 = 21100 Hz and keep its level; -60 dB limits what remains to a thousandth of
    // the input's RMS.
    const auto tone = resample_test::sine(23000.0, 48000.0, 48000, 0.5);
    const AudioBuffer mono{pcm_core::Mono{}, tone, 48000, false};
    auto out = finite::convert::convert_finite_buffer(mono, 44100);
    ASSERT_TRUE(out);
    const double db = 20.0 * std::log10(resample_test::rms(out->samples, 512) / resample_test::rms(tone, 512));
    EXPECT_LT(db, -60.0);
}

TEST(ResampleQuality, UpsamplingKeepsTheTone) {
    const auto tone = resample_test::sine(1000.0, 44100.0, 44100);
    auto out = finite::convert::convert_finite_buffer(AudioBuffer{pcm_core::Mono{}, tone, 44100, false}, 48000);
    ASSERT_TRUE(out);
    EXPECT_LT(resample_test::residual_db(out->samples, 1000.0, 48000.0, 0.5, 512), -80.0);
}

TEST(PreparePlaybackFrames, RatiosWithoutAFlushStillSucceedWhenTheLoopSuffices) {
    using prepared::resampling::sinc::flush_is_possible;
    // The flush has a limit at both ends: 48 passes and 48.01 doesn't, 0.0003 passes and 0.00026
    // doesn't. A ratio of 0 is refused as well.
    EXPECT_TRUE(flush_is_possible(48.0));
    EXPECT_FALSE(flush_is_possible(48.01));
    EXPECT_TRUE(flush_is_possible(0.0003));
    EXPECT_FALSE(flush_is_possible(0.00026));
    EXPECT_FALSE(flush_is_possible(0.0));
    // 100 frames at 1 Hz to 64 Hz: no flush, and the padded first chunk carries the whole output.
    auto p = prepare_playback_frames(AudioBuffer{pcm_core::Mono{}, std::vector<float>(100, 0.5f), 1, false}, 64);
    ASSERT_TRUE(p) << error_text(p.error());
    EXPECT_EQ(p->left.size(), 6400u);
    // A source that fills its last chunk leaves too little padding without a flush.
    auto full = prepare_playback_frames(AudioBuffer{pcm_core::Mono{}, std::vector<float>(4096, 0.5f), 1, false}, 64);
    ASSERT_FALSE(full);
    EXPECT_TRUE(error_text(full.error()).starts_with("resample failed: resampler produced "));
    EXPECT_TRUE(error_text(full.error()).ends_with(" of 262144 required frames"));
}

}  // namespace
