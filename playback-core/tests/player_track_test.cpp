/*
 * Checks how a stereo frame is read at a fractional position from each kind of track, and which
 * kind the builders choose for a given source, sample rate and channel layout. The first tests put
 * tracks together by hand, so reading is tested apart from building. The build tests then start
 * from shared handles, plain buffers or ready frames and look at the variant that comes out.
 * Sparse lanes get both treatments in one test, and the last test fixes the texts and codes of the
 * errors.
 */
#include <gtest/gtest.h>

#include "resample-core/playback_frames.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <tuple>

#include "playback-core/player_track/player_track.hpp"
#include "playback-core/player_track/track_source.hpp"

namespace {

using namespace playback_core;
using pcm_core::AudioBuffer;

// The closing false marks the samples as interleaved, left and right in turn, not planar.
AudioBuffer stereo(std::vector<float> samples, std::uint32_t rate = 48000) {
    return AudioBuffer{pcm_core::Stereo{}, std::move(samples), rate, false};
}

// Builds a direct track that owns its buffer.
PlayerTrack direct(AudioBuffer buffer) {
    // Must come before the move: members of a braced list are initialised left to right, so a
    // reader made inside the braces below would look at a buffer already moved from.
    const FrameReader reader = make_frame_reader(buffer);
    return DirectTrack{std::move(buffer), reader};
}

// Frames (0, 10), (1, 11), (2, 12), (3, 13).
AudioBuffer four_frames() { return stereo({0, 10, 1, 11, 2, 12, 3, 13}); }

// The same four frames in three storage kinds must read alike, so one table of cases serves them
// all.
TEST(PlayerTrack, InterpolatesHoldsTheLastFrameAndIsSilentAtTheEnd) {
    std::vector<PlayerTrack> tracks;
    tracks.push_back(direct(four_frames()));
    tracks.push_back(PreparedTrack{{0, 1, 2, 3}, {10, 11, 12, 13}, std::nullopt});
    // The reader is made from a second, equal buffer. That works because it describes layout and
    // length, while the samples are handed in separately when a frame is read.
    tracks.push_back(SharedTrack{pcm_core::share_audio_buffer(four_frames()), make_frame_reader(four_frames())});
    // Each row is position, left, right. At 2.25 the left side is 2 + 0.25 x (3 - 2). The row with
    // 1e30 does not fit a 64-bit frame number, so the end has to be checked on the double before
    // any conversion to an integer.
    const std::array<std::tuple<double, float, float>, 7> cases{{
        {1.5, 1.5f, 11.5f},  // the average of frames 1 and 2
        {3.2, 3.0f, 13.0f},  // inside the last frame's interval: frame 3 unchanged
        {4.0, 0.0f, 0.0f},   // at the end
        {0.0, 0.0f, 10.0f},
        {-0.0, 0.0f, 10.0f},  // negative zero reads frame 0
        {2.25, 2.25f, 12.25f},
        {1e30, 0.0f, 0.0f},
    }};
    for (const PlayerTrack& track : tracks) {
        EXPECT_EQ(track_frames(track), 4u);
        for (const auto& [x, l, r] : cases) {
            const auto [gl, gr] = read_frame(track, x);
            EXPECT_FLOAT_EQ(gl, l) << "kind " << track.index() << " at " << x;
            EXPECT_FLOAT_EQ(gr, r) << "kind " << track.index() << " at " << x;
        }
    }
}

// Reading has to reject a bad position itself and answer with silence, whatever the storage.
TEST(PlayerTrack, InvalidPositionsAreSilentForEveryKind) {
    // Only the consumer end is kept and the producer is dropped at once, so no page can ever
    // arrive in these slots.
    auto slot = [] { return PageSlot{sync_core::new_owned_mailbox<TrackPage>(1).second, std::nullopt}; };
    PagedTrack paged{{{slot(), slot(), slot(), slot()}, std::make_shared<std::atomic<std::uint64_t>>(0), 4, 4}};
    std::vector<PlayerTrack> tracks;
    tracks.push_back(direct(four_frames()));
    // No sample here is zero, so silence can only come from the position check and not from the
    // data.
    tracks.push_back(PreparedTrack{{5, 5}, {5, 5}, std::nullopt});
    tracks.push_back(std::move(paged));
    for (const PlayerTrack& track : tracks) {
        // -0.5 would truncate to frame 0 if it were converted first, and NaN makes every ordered
        // comparison false, so a test for "below 0 or past the end" alone would let it through.
        for (double x : {-0.5, -1e9, std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
            const auto [l, r] = read_frame(track, x);
            EXPECT_EQ(l, 0.0f) << track.index() << " " << x;
            EXPECT_EQ(r, 0.0f) << track.index() << " " << x;
        }
    }
}

// Covers the choice of reader layout and the fold-down to two sides: channels at even index are
// averaged into the left, those at odd index into the right.
TEST(PlayerTrack, StereoFramesFromEveryLayout) {
    struct Case {
        pcm_core::ChannelLayout layout;
        bool planar;
        std::vector<float> samples;
        FrameLayout expected_layout;
        std::uint64_t frames;
        // The stereo pair expected at frame 1. Frame 0 would not show a wrong stride between
        // frames.
        std::pair<float, float> frame1;
    };
    // Multi with one or two channels takes the mono and stereo paths. The planar three-channel row
    // holds 6, 2 and 9 at frame 1, so L = (6 + 9) / 2 = 7.5 and R = 2. With no channels the frame
    // count is 0 although samples are present, so the count must not divide by the channel number.
    const std::vector<Case> cases{
        {pcm_core::Mono{}, false, {1, 2, 3}, FrameLayout::Mono, 3, {2, 2}},
        {pcm_core::Multi{1}, false, {1, 2, 3}, FrameLayout::Mono, 3, {2, 2}},
        {pcm_core::Stereo{}, false, {1, 2, 3, 4}, FrameLayout::InterleavedStereo, 2, {3, 4}},
        {pcm_core::Multi{2}, true, {1, 2, 3, 4}, FrameLayout::PlanarStereo, 2, {2, 4}},  // right from the second half
        // Channels (1, 2, 3, 4, 5): L = (1 + 3 + 5) / 3, R = (2 + 4) / 2.
        {pcm_core::Multi{5}, false, {0, 0, 0, 0, 0, 1, 2, 3, 4, 5}, FrameLayout::InterleavedMulti, 2, {3, 3}},
        {pcm_core::Multi{3}, true, {0, 6, 0, 2, 0, 9}, FrameLayout::PlanarMulti, 2, {7.5f, 2}},
        {pcm_core::Multi{0}, false, {1, 2}, FrameLayout::InterleavedMulti, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        const AudioBuffer buffer{c.layout, c.samples, 48000, c.planar};
        const FrameReader reader = make_frame_reader(buffer);
        EXPECT_EQ(reader.layout, c.expected_layout);
        EXPECT_EQ(reader.frames, c.frames);
        // Leaves out the row without channels, which has no frame to read.
        if (c.frames > 1) {
            const auto frame = stereo_frame_at(reader, buffer.samples, 1);
            EXPECT_FLOAT_EQ(frame.first, c.frame1.first) << static_cast<int>(c.expected_layout);
            EXPECT_FLOAT_EQ(frame.second, c.frame1.second) << static_cast<int>(c.expected_layout);
        }
    }
}

// The track is as long as its longer side. At 2.0 the right list has ended and is silent, while
// the left plays on.
TEST(PlayerTrack, APreparedTrackReadsEachChannelToItsOwnLength) {
    const PlayerTrack track = PreparedTrack{{1, 1, 1, 1}, {2, 2}, std::nullopt};
    EXPECT_EQ(track_frames(track), 4u);
    EXPECT_EQ(read_frame(track, 1.0), (std::pair{1.0f, 2.0f}));
    EXPECT_EQ(read_frame(track, 2.0), (std::pair{1.0f, 0.0f}));
    EXPECT_EQ(read_frame(track, 1.5), (std::pair{1.0f, 2.0f}));  // holds its last sample
}

TEST(TrackBuild, OutputRateDecidesBetweenReadingInPlaceAndPreparing) {
    auto buffer = stereo(std::vector<float>(2 * 4800, 0.25f), 48000);
    auto handle = pcm_core::share_audio_buffer(buffer);

    // At the output rate nothing is converted: the track refers to the very storage behind the
    // handle, as shares_with shows, and not to an equal copy.
    auto same_rate = build_player_tracks(SharedHandles{{{"bass", handle}}}, 48000);
    ASSERT_TRUE(same_rate.has_value());
    ASSERT_TRUE(std::holds_alternative<SharedTrack>((*same_rate)[0]));
    EXPECT_TRUE(std::get<SharedTrack>((*same_rate)[0]).handle.shares_with(handle));
    EXPECT_EQ(track_frames((*same_rate)[0]), 4800u);

    auto other_rate = build_player_tracks(SharedHandles{{{"bass", handle}}}, 44100);
    ASSERT_TRUE(other_rate.has_value());
    ASSERT_TRUE(std::holds_alternative<PreparedTrack>((*other_rate)[0]));
    EXPECT_EQ(track_frames((*other_rate)[0]), 4410u);  // ceil(4800 x 44100 / 48000)
    EXPECT_EQ(std::get<PreparedTrack>((*other_rate)[0]).name, "bass");
    EXPECT_EQ(handle.use_count(), 2);  // only same_rate's track still holds the buffer

    auto direct_same = build_player_tracks(DirectBuffers{{{std::nullopt, buffer}}}, 48000);
    ASSERT_TRUE(direct_same.has_value());
    EXPECT_TRUE(std::holds_alternative<DirectTrack>((*direct_same)[0]));
    auto resampled = build_player_tracks(ResampledBuffers{{{std::nullopt, buffer}}}, 48000);
    ASSERT_TRUE(resampled.has_value());
    EXPECT_TRUE(std::holds_alternative<PreparedTrack>((*resampled)[0]));  // prepared even at the output rate
    EXPECT_EQ(read_frame((*resampled)[0], 10.0), (std::pair{0.25f, 0.25f}));
    // The odd output rate shows that ready frames are taken as they are: the left list comes back
    // unchanged, with no resampling.
    auto ready = build_player_tracks(PreparedFramesList{{{{1, 2}, {3, 4}, "synth"}}}, 12345);
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(std::get<PreparedTrack>((*ready)[0]).left, (std::vector<float>{1, 2}));
}

// A mono lane at another rate (the synth lane under a 48 kHz song) is prepared as one list and
// reads as the stereo preparation did, both sides alike; a stereo one keeps its two.
TEST(TrackBuild, AMonoLaneAtAnotherRateHoldsOneChannel) {
    std::vector<float> tone(44100);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * float(i));
    const AudioBuffer mono{pcm_core::Mono{}, tone, 44100, false};
    // The reference: the same mono tone prepared as two lists. The single list must equal its left
    // side sample for sample.
    const auto stereo_prepared = resample_core::prepared::storage::buffers::prepare_playback_frames(mono, 48000);
    ASSERT_TRUE(stereo_prepared);
    // Kind 0 goes in as a shared handle and kind 1 as a buffer to resample; both must end as a
    // track with one channel.
    for (int kind = 0; kind < 2; ++kind) {
        auto built = kind == 0 ? build_player_tracks(SharedHandles{{{"synth", pcm_core::share_audio_buffer(mono)}}}, 48000)
                               : build_player_tracks(ResampledBuffers{{{"synth", mono}}}, 48000);
        ASSERT_TRUE(built.has_value());
        const auto* one = std::get_if<MonoTrack>(&(*built)[0]);
        ASSERT_NE(one, nullptr) << kind;
        EXPECT_EQ(one->name, "synth");
        EXPECT_EQ(one->samples, stereo_prepared->left);
        EXPECT_EQ(track_frames((*built)[0]), 48000u);
        // A whole frame, a position between two frames, the last frame, the end and a position
        // before the start.
        for (double x : {0.0, 100.25, 47999.0, 48000.0, -1.0}) {
            const auto frame = read_frame((*built)[0], x);
            EXPECT_EQ(frame.first, frame.second) << x;
            // Exact equality is fair here: both tracks hold the same samples and differ only in
            // how many lists they keep.
            EXPECT_EQ(frame, read_frame(PreparedTrack{stereo_prepared->left, stereo_prepared->right, std::nullopt}, x)) << x;
        }
    }
    // The counterpart: a stereo source at another rate must not be folded into one channel, even
    // though its two sides happen to be equal.
    auto two = build_player_tracks(SharedHandles{{{"song", pcm_core::share_audio_buffer(stereo(std::vector<float>(2 * 4410, 0.25f), 44100))}}}, 48000);
    ASSERT_TRUE(two.has_value());
    EXPECT_TRUE(std::holds_alternative<PreparedTrack>((*two)[0]));
}

TEST(TrackBuild, TheFirstBadItemStopsTheBuildAndKeepsWhatWasBuilt) {
    const AudioBuffer good = stereo({1, 2, 3, 4}, 48000);
    const AudioBuffer no_channels{pcm_core::Multi{0}, {}, 48000, false};
    const AudioBuffer no_rate = stereo({1, 2}, 0);

    // The bad item stands between two good ones. One built track in the error shows that the first
    // was kept and that the third was not added after the failure.
    auto layout = build_player_tracks(
        DirectBuffers{{{std::nullopt, good}, {std::nullopt, no_channels}, {std::nullopt, good}}}, 48000);
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(layout.error().error.message(), "unsupported channel layout: playback needs at least one source channel");
    EXPECT_TRUE(layout.error().error.is<PlaybackError::UnsupportedChannelLayout>());
    EXPECT_EQ(layout.error().built.size(), 1u);

    auto rate = build_player_tracks(SharedHandles{{{std::nullopt, pcm_core::share_audio_buffer(no_rate)}}}, 48000);
    ASSERT_FALSE(rate.has_value());
    EXPECT_EQ(rate.error().error.message(), "unsupported sample rate: 0");
    EXPECT_EQ(rate.error().built.size(), 0u);

    // The single-track builder returns the playback error itself, without the list of tracks
    // already built that the list builder wraps around it.
    auto shared = build_shared_track("cue", pcm_core::share_audio_buffer(no_rate), 48000);
    ASSERT_FALSE(shared.has_value());
    EXPECT_TRUE(shared.error().is<PlaybackError::UnsupportedSampleRate>());
}

// A lane of a few notes hours apart is read from its parts: at its own rate in place, at
// another rate with only the parts resampled. It reads as the same lane written out would.
TEST(PlayerTrack, ASparseLaneReadsAsItsWholeBufferWouldWithoutWritingItsSilence) {
    // 317,520,000 frames: written out, the silence alone would take over a gigabyte as floats.
    constexpr std::uint64_t hours = 2ull * 3600 * 44100;
    pcm_core::SparseLane lane{hours + 44100, 44100, {}};
    // Three samples here and 4410 in the next part are all the lane holds, the 4413 counted
    // further down.
    lane.parts.push_back({1000, {0.5f, -0.25f, 0.75f}});
    lane.parts.push_back({hours, std::vector<float>(4410, 0.5f)});
    const pcm_core::SharedAudioBuffer handle = pcm_core::share_sparse_lane(lane);
    auto same = build_shared_track("synth", handle, 44100);
    ASSERT_TRUE(same) << same.error().message();
    ASSERT_TRUE(std::holds_alternative<SparseTrack>(*same));
    EXPECT_EQ(track_frames(*same), hours + 44100);
    // Half positions at a part's edge blend with silence: 999.5 gives (0 + 0.5) / 2 and 1002.5
    // gives (0.75 + 0) / 2. Inside the part, 1001.5 gives (-0.25 + 0.75) / 2.
    const std::array<std::pair<double, float>, 8> cases{{
        {0.0, 0.0f}, {999.0, 0.0f}, {999.5, 0.25f},  // into the first part from the silence before it
        {1000.0, 0.5f}, {1001.5, 0.25f}, {1002.5, 0.375f},  // towards the silence after it
        {static_cast<double>(hours) + 10.0, 0.5f}, {static_cast<double>(hours + 44100), 0.0f},
    }};
    for (const auto& [x, v] : cases) {
        const auto [l, r] = read_frame(*same, x);
        EXPECT_FLOAT_EQ(l, v) << x;
        EXPECT_FLOAT_EQ(r, v) << x;
    }
    // Nothing of the two hours was written out on the way.
    EXPECT_EQ(pcm_core::held_samples(*handle.sparse_lane()), 4413u);

    auto other = build_shared_track("synth", handle, 48000);
    ASSERT_TRUE(other) << other.error().message();
    ASSERT_TRUE(std::holds_alternative<SparseTrack>(*other));
    // Refers into the track held by other, so it is valid only as long as that result lives.
    const pcm_core::SparseLane& at48 = std::get<SparseTrack>(*other).lane();
    EXPECT_EQ(at48.sample_rate, 48000u);
    // Exactly 345,648,000 by the ratio of the rates; one frame is left for rounding.
    EXPECT_NEAR(static_cast<double>(track_frames(*other)), (hours + 44100) * 48000.0 / 44100.0, 1.0);
    // The 4410 samples become about 4800 and the three become a handful. The bound leaves room for
    // extra samples around each part but not for any long stretch of silence.
    EXPECT_LT(pcm_core::held_samples(at48), 8000u);
    // Where the second part starts at the new rate: frame 345,600,000.
    const double late = static_cast<double>(hours) * 48000.0 / 44100.0;
    // Compared exactly: between the parts there must be true silence, not resampler residue.
    EXPECT_EQ(read_frame(*other, late - 5000.0).first, 0.0f);
    // The part is about 4800 frames long, so 2000 frames in lies well away from both edges, where
    // resampling may ripple. The tolerance covers what is left.
    EXPECT_NEAR(read_frame(*other, late + 2000.0).first, 0.5f, 0.02f);
}

TEST(PlaybackError, MessagesByVariant) {
    const std::vector<std::pair<PlaybackError, std::string>> cases{
        {PlaybackError::device("no device"), "audio device error: no device"},
        {PlaybackError::stream("gone"), "audio stream error: gone"},
        {PlaybackError::start_timeout(5000), "audio stream start timed out after 5000 ms"},
        {PlaybackError::invalid_input("x"), "invalid input: x"},
        {{PlaybackError::ResampleFailed{"y"}}, "resample failed: y"},
        {{PlaybackError::AllocationFailed{"prepared playback frames", 64}},
         "audio allocation failed for prepared playback frames (64 bytes requested)"},
        {{PlaybackError::BackendUnavailable{"z"}}, "backend unavailable: z"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
    // The code follows the variant and not its contents: a different timeout, or an error without
    // text, still gives the code of its kind.
    EXPECT_EQ(PlaybackError::start_timeout(1).code(), 2u);
    EXPECT_EQ(PlaybackError{PlaybackError::BackendUnavailable{}}.code(), 9u);
}

}  // namespace
