/*
 * Tests the arithmetic around the Basic Pitch model without running it: how many frames a
 * recording has, when each frame sounds, how audio is cut into overlapping windows and how output
 * rows are trimmed. The numbers hang together: a window of 43844 samples starts every 36164
 * samples behind 3840 leading zeros, and the 142 frames kept from it cover that hop. Several tests
 * derive the expected value from the window plan itself, so a change to one constant shows up as a
 * disagreement between windows, frame totals and frame times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <expected>
#include <span>
#include <limits>
#include <numeric>
#include <vector>

#include "pitch-core/transcription/basic_pitch/activations.hpp"
#include "pitch-core/transcription/basic_pitch/tensor_output.hpp"
#include "pitch-core/transcription/basic_pitch/windows.hpp"

namespace {

using namespace pitch_core::transcription::basic_pitch;

TEST(BasicPitchGrid, FrameTotals) {
    struct Case {
        std::uint64_t samples, frames;
    };
    // The total is samples * 142 / 36164, rounded down: 254 * 142 = 36068 falls short of one
    // frame, while 255 * 142 = 36210 reaches it.
    const Case cases[] = {{0, 0},       {100, 0},      {254, 0},          {255, 1},         {36164, 142},
                          {36165, 142}, {36419, 143},  {72328, 284},      {5292000, 20779},
                          // 128-bit intermediate: no wrap-around for the largest counts
                          {std::numeric_limits<std::uint64_t>::max(), 72432188321722053ull}};
    for (const Case& c : cases) EXPECT_EQ(basic_pitch_frame_total(c.samples), c.frames) << c.samples << " samples";
}

TEST(BasicPitchGrid, FrameTimesInMilliseconds) {
    struct Case {
        std::uint64_t frame, ms;
    };
    // Each block of 142 joined frames comes from one window; every window starts 188 samples
    // (8.5 ms) earlier than 142 frames of 256 samples would put it, so the times step back
    // at frames 142, 284, ... and nowhere else.
    const Case cases[] = {{0, 0},       {1, 12},      {86, 998},    {141, 1637},  {142, 1640},
                          {143, 1652},  {171, 1977},  {172, 1988},  {173, 2000},  {283, 3277},
                          {284, 3280},  {1000, 11550}, {std::numeric_limits<std::uint64_t>::max(),
                                                        std::numeric_limits<std::uint64_t>::max()}};
    // The last case expects saturation: the time of the largest frame number does not fit in 64
    // bits, so the result stays at the maximum instead of wrapping.
    for (const Case& c : cases) EXPECT_EQ(basic_pitch_frame_ms(c.frame), c.ms) << "frame " << c.frame;
    // Frame 173 is frame 31 of the second window, so it starts at 36164 + 31 * 256 = 44100
    // samples.
    EXPECT_FLOAT_EQ(basic_pitch_frame_seconds(173), 2.0f);  // 44100 samples
}

// The result is the first frame that starts at or after the given time, limited to the frame
// count. An exact hit returns that frame, so 2.0 s gives 173 and 2.0001 s gives 174.
TEST(BasicPitchGrid, FirstFrameAtATime) {
    struct Case {
        double seconds;
        std::size_t frames, first;
    };
    // Frames 141 and 142 start only 68 samples apart, at 36096 and 36164. Dividing by the plain
    // hop puts the second at 36164 / 256, about 141.3, so a time just after it would wrongly round
    // up to 142 instead of 143.
    const double f142 = basic_pitch_frame_seconds(142), f141 = basic_pitch_frame_seconds(141);
    // Past the plain hop's guess where the windows step back, and never past the frames there are.
    const Case cases[] = {{-1.0, 500, 0},          {0.0, 500, 0},     {2.0, 500, 173},      {2.0001, 500, 174},
                          {f142, 500, 142},        {f141 + 1e-6, 500, 142}, {f142 + 1e-6, 500, 143},
                          {100.0, 500, 500},       {2.0, 100, 100},   {0.5, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(basic_pitch_first_frame_at(c.seconds, c.frames), c.first) << c.seconds << " s of " << c.frames;
}

TEST(BasicPitchGrid, FrameTimesFollowTheWindowsTheyCameFrom) {
    // Frame i was kept from window i / 142, as that window's model frame i % 142 + 15, which
    // sits 256 samples per frame into a window that starts where the plan cut it; the plan
    // puts 3840 zeros before the recording.
    BasicPitchWindows plan = plan_basic_pitch_windows(std::vector<float>(200000, 0.0f));
    std::vector<std::size_t> window_starts;
    // The start is read before each call because handing out a window moves next_start on to the
    // following one.
    for (std::size_t start = plan.next_start; next_basic_pitch_window(plan); start = plan.next_start)
        window_starts.push_back(start);
    ASSERT_GE(window_starts.size(), 5u);
    for (std::uint64_t i = 0; i < kept_frames_per_window * window_starts.size(); ++i) {
        // The trim and the padding cancel out, as 15 * 256 = 3840, so the first kept frame of the
        // first window lands on sample 0 of the recording.
        const double sample = static_cast<double>(window_starts[i / kept_frames_per_window]) +
                              static_cast<double>(i % kept_frames_per_window + trimmed_frames) * 256.0 - leading_zeros;
        // Adding 0.5 before the floor rounds to the nearest millisecond, which is the rounding the
        // frame times must keep.
        ASSERT_EQ(basic_pitch_frame_ms(i), static_cast<std::uint64_t>(std::floor(sample * 1000.0 / 22050.0 + 0.5)))
            << "frame " << i;
    }
}

TEST(BasicPitchGrid, ActivationRecordChecksItsLists) {
    // Two frames of notes against one of onsets; both lengths divide by 88, so only the comparison
    // of the lengths can reject them.
    auto differ = new_basic_pitch_activations(std::vector<float>(176), std::vector<float>(88));
    ASSERT_FALSE(differ);
    EXPECT_EQ(differ.error().message(), "analysis failed: Basic Pitch note/onset activation lengths differ: 176 != 88");
    // Equal lengths get past the comparison, so this reaches the check for whole frames.
    auto ragged = new_basic_pitch_activations(std::vector<float>(100), std::vector<float>(100));
    ASSERT_FALSE(ragged);
    EXPECT_EQ(ragged.error().message(),
              "analysis failed: Basic Pitch activations contain 100 values, which is not divisible by 88 pitch bins");
    auto ok = new_basic_pitch_activations(std::vector<float>(176, 0.25f), std::vector<float>(176, 0.5f));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->frame_count(), 2u);
    EXPECT_EQ(ok->notes, std::vector<float>(176, 0.25f));
    EXPECT_EQ(ok->onsets, std::vector<float>(176, 0.5f));
    // Empty lists are a valid record of zero frames, not an error.
    auto empty = new_basic_pitch_activations({}, {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->frame_count(), 0u);
}

// Sample i holds i + 1, so a value tells its own position and no audio sample can be mistaken for
// padding. The lengths used here stay far below 2^24, up to which a float holds every integer
// exactly.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), 1.0f);
    return v;
}

TEST(BasicPitchGrid, WindowsStartEveryHopBehindTheLeadingZeros) {
    const std::vector<float> audio = ramp(80000);
    BasicPitchWindows plan = plan_basic_pitch_windows(audio);
    EXPECT_EQ(plan.padded_length(), 83840u);
    EXPECT_EQ(plan.frame_total, basic_pitch_frame_total(80000));
    std::vector<std::vector<float>> windows;
    while (auto w = next_basic_pitch_window(plan)) windows.push_back(std::move(*w));
    ASSERT_EQ(windows.size(), 3u);  // starts 0, 36164, 72328 of 83840 padded samples
    for (const auto& w : windows) EXPECT_EQ(w.size(), window_samples);
    EXPECT_EQ(windows[0][3839], 0.0f);
    EXPECT_EQ(windows[0][3840], 1.0f);  // the first audio sample
    // Padded index i holds audio sample i - 3840, whose value is one more: 43843 - 3840 + 1 =
    // 40004.
    EXPECT_EQ(windows[0][43843], 40004.0f);
    EXPECT_EQ(windows[1][0], 36164.0f - 3840.0f + 1.0f);  // 7680 samples shared with the first
    // Index 7679 of the second window is padded sample 36164 + 7679 = 43843, the last one of the
    // first window.
    EXPECT_EQ(windows[1][7679], windows[0][43843]);
    EXPECT_EQ(windows[2][0], 72328.0f - 3840.0f + 1.0f);
    EXPECT_EQ(windows[2][83840 - 72328 - 1], 80000.0f);  // the last sample, then zeros
    EXPECT_EQ(windows[2][83840 - 72328], 0.0f);
    EXPECT_EQ(windows[2].back(), 0.0f);
}

TEST(BasicPitchGrid, StreamedWindowsReadTheAudioOnceAndOnlyAsTheyNeedIt) {
    // The same windows as over a held list, while the source is read once, in order, never
    // further than the window being handed out.
    const std::vector<float> audio = ramp(150000);
    BasicPitchWindows held = plan_basic_pitch_windows(audio);
    std::size_t handed = 0, asks = 0;
    // Shared with the source below, which compares each read with the end of the window currently
    // being built.
    std::size_t window_end = 0;
    BasicPitchWindows streamed =
        stream_basic_pitch_windows(audio.size(), [&](std::span<float> out) -> std::expected<std::size_t, pitch_core::transcription::TranscriptionError> {
            ++asks;
            const std::size_t n = std::min(out.size(), audio.size() - handed);
            // Adding the leading zeros turns an audio position into a padded one, the scale on
            // which window_end is measured.
            EXPECT_LE(leading_zeros + handed + n, window_end) << "read ahead of the window";
            std::copy_n(audio.begin() + static_cast<std::ptrdiff_t>(handed), n, out.begin());
            handed += n;
            return n;
        });
    std::size_t count = 0;
    for (;;) {
        // Must be set before the streamed plan is asked, because the source runs inside that call.
        window_end = streamed.next_start + window_samples;
        auto a = next_basic_pitch_window(held);
        auto b = next_basic_pitch_window(streamed);
        // Both plans have to end on the same round; otherwise the comparison below would read an
        // empty window.
        ASSERT_EQ(a.has_value(), b.has_value());
        if (!a) break;
        ASSERT_EQ(*a, *b) << "window " << count;
        ++count;
    }
    // 153840 padded samples span 4.25 hops, which takes five windows. The last one runs past the
    // end of the audio, so every sample has been handed out by then.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(handed, audio.size());
    EXPECT_EQ(asks, count);  // one read per window, of the samples it does not share
    EXPECT_FALSE(streamed.failure);
}

// The first read succeeds and the second fails. A failed read yields no window, just like the
// ordinary end, so a caller has to look at the failure field to tell the two apart.
TEST(BasicPitchGrid, AFailingSourceEndsTheWindowsWithItsError) {
    std::size_t handed = 0;
    BasicPitchWindows plan =
        stream_basic_pitch_windows(200000, [&](std::span<float> out) -> std::expected<std::size_t, pitch_core::transcription::TranscriptionError> {
            if (handed > 0) return std::unexpected(pitch_core::transcription::TranscriptionError::cancelled());
            std::fill(out.begin(), out.end(), 0.5f);
            handed += out.size();
            return out.size();
        });
    ASSERT_TRUE(next_basic_pitch_window(plan));
    EXPECT_FALSE(next_basic_pitch_window(plan));
    ASSERT_TRUE(plan.failure);
    EXPECT_EQ(plan.failure->kind(), pitch_core::transcription::TranscriptionError::Kind::Cancelled);
    // Asking again after the failure still gives nothing; the plan does not resume.
    EXPECT_FALSE(next_basic_pitch_window(plan));
}

TEST(BasicPitchGrid, WindowCounts) {
    struct Case {
        std::size_t samples, windows;
    };
    // ceil((samples + 3840) / 36164) windows exist; a run stops once its frames are joined.
    const Case cases[] = {{0, 1}, {100, 1}, {32324, 1}, {32325, 2}, {36164, 2}, {68488, 2}, {68489, 3}};
    // The leading zeros alone need one window, hence 1 for no samples. 32324 samples pad to
    // exactly one hop of 36164, and one sample more opens a second window.
    for (const Case& c : cases) {
        BasicPitchWindows plan = plan_basic_pitch_windows(std::vector<float>(c.samples, 0.1f));
        std::size_t count = 0;
        while (next_basic_pitch_window(plan)) ++count;
        EXPECT_EQ(count, c.windows) << c.samples << " samples";
    }
}

// A model output of the given shape whose value at (item, frame, bin) encodes all three.
std::vector<float> coded_output(std::size_t batch, std::size_t frames, std::size_t bins) {
    // The three parts cannot run into each other while bins stay below 100 and frames below 1000:
    // item 1, frame 20, bin 5 gives 102005.
    std::vector<float> v(batch * frames * bins);
    for (std::size_t i = 0; i < batch; ++i)
        for (std::size_t f = 0; f < frames; ++f)
            for (std::size_t b = 0; b < bins; ++b) v[(i * frames + f) * bins + b] = static_cast<float>(i * 100000 + f * 100 + b);
    return v;
}

TEST(BasicPitchGrid, OutputRowsLoseFifteenFramesAtEachEnd) {
    struct Case {
        std::vector<std::int64_t> shape;
        std::size_t batch, frames;
    };
    // The 31-frame case is the shortest output that still keeps a frame after the trim.
    const Case cases[] = {{{1, 172, 88}, 1, 172}, {{172, 88}, 1, 172}, {{2, 172, 88}, 2, 172}, {{1, 31, 88}, 1, 31}};
    for (const Case& c : cases) {
        const std::vector<float> data = coded_output(c.batch, c.frames, 88);
        std::vector<float> rows = {-1.0f};  // appended to, never replaced
        ASSERT_TRUE(append_trimmed_rows("out", c.shape, data, rows));
        const std::size_t kept = c.frames - 30;
        ASSERT_EQ(rows.size(), 1 + c.batch * kept * 88);
        EXPECT_EQ(rows[0], -1.0f);
        for (std::size_t i = 0; i < c.batch; ++i) {
            // The first kept frame of each item is its frame 15, offset by one for the value
            // already in the list.
            EXPECT_EQ(rows[1 + i * kept * 88], static_cast<float>(i * 100000 + 15 * 100));
            // The same offset makes this index the last value of item i: bin 87 of frame 156 when
            // the item has 172 frames.
            EXPECT_EQ(rows[(i + 1) * kept * 88], static_cast<float>(i * 100000 + (c.frames - 16) * 100 + 87));
        }
    }
}

TEST(BasicPitchGrid, MalformedOutputs) {
    struct Case {
        std::vector<std::int64_t> shape;
        std::size_t values;
        const char* message;
    };
    // An output of 30 frames would lose all of them to the trim, so it counts as malformed. The
    // negative, zero and overflowing shapes come with no data, yet must be reported for their
    // dimensions and not for a wrong number of values.
    const Case cases[] = {
        {{1, 30, 88}, 30 * 88, "shape is not a note matrix"},
        {{1, 172, 89}, 172 * 89, "shape is not a note matrix"},
        {{172, 87}, 172 * 87, "shape is not a note matrix"},
        {{1, 172, 88, 1}, 172 * 88, "has invalid shape [1, 172, 88, 1]"},
        {{172 * 88}, 172 * 88, "has invalid shape [15136]"},
        {{}, 1, "has invalid shape []"},
        {{1, -172, 88}, 0, "has negative dimension"},
        {{0, 172, 88}, 0, "has zero batch dimension"},
        {{std::numeric_limits<std::int64_t>::max(), 172, 88}, 0, "shape overflows buffer size"},
        {{1, 172, 88}, 172 * 88 - 1, "contains 15135 values, expected 15136"},
        {{2, 172, 88}, 172 * 88, "contains 15136 values, expected 30272"},
    };
    for (const Case& c : cases) {
        const std::vector<float> data(c.values, 0.5f);
        std::vector<float> rows;
        auto r = append_trimmed_rows("StatefulPartitionedCall:1", c.shape, data, rows);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), std::string("analysis failed: Basic Pitch output StatefulPartitionedCall:1 ") + c.message);
        // A rejected output must not leave a partial set of rows behind.
        EXPECT_TRUE(rows.empty());
    }
}

}  // namespace
