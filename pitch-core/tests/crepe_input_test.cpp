/*
 * Checks how a recording becomes CREPE input and how pitch bins and raw output are read back.
 * Counting gives the number of frames, selection picks frame indexes by mask, loudness gate and
 * stride, and building turns such indexes into rows of one flat matrix. Expected values are worked
 * out here from the frame formula or written as literals, so a change to hop, centring or padding
 * shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pitch-core/transcription/crepe/inference.hpp"
#include "pitch-core/transcription/crepe/input.hpp"

namespace {

using namespace pitch_core::transcription::crepe;

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i + 1);
    return v;
}

TEST(CrepeInput, FrameCountIsOneEvery160SamplesPlusOne) {
    const struct {
        std::uint64_t samples, frames;
    } cases[] = {{0, 0}, {1, 1}, {159, 1}, {160, 2}, {16000, 101}, {96000, 601}};
    for (const auto& c : cases) EXPECT_EQ(crepe_frame_count(c.samples), c.frames) << c.samples;
}

// Frame i holds samples 160 i - 512 ... 160 i + 511 as they are, zeros outside the recording.
TEST(CrepeInput, FramesAreCentredAndZeroPadded) {
    const std::vector<float> samples = ramp(2000);  // sample j holds j + 1, so 0 means padding
    // Frames 0, 1 and 3 start before the recording (frame 3 at 480 - 512 = -32), frame 4 is the
    // first to start inside it, at 128, and frame 12 covers 1408..2431, so its tail from 2000 on
    // is padding.
    const std::uint64_t frames[] = {0, 1, 3, 4, 12};
    // Wrong size and filled with 42, to show that the builder resizes the caller's buffer and
    // leaves none of its old values behind.
    std::vector<float> matrix(7, 42.0f);
    build_crepe_frames(samples, frames, matrix);
    ASSERT_EQ(matrix.size(), std::size(frames) * frame_length);
    for (std::size_t r = 0; r < std::size(frames); ++r) {
        for (std::size_t col = 0; col < frame_length; ++col) {
            // Signed arithmetic, because frame 0 starts at -512, which would wrap to a huge index
            // in an unsigned type.
            const std::int64_t j = 160 * static_cast<std::int64_t>(frames[r]) - 512 + static_cast<std::int64_t>(col);
            const float want = j >= 0 && j < 2000 ? static_cast<float>(j + 1) : 0.0f;
            ASSERT_EQ(matrix[r * frame_length + col], want) << "frame " << frames[r] << " column " << col;
        }
    }
}

TEST(CrepeInput, OneSampleLandsAtColumn512) {
    const std::vector<float> one{0.25f};
    const std::uint64_t frame0[] = {0};
    std::vector<float> matrix;
    build_crepe_frames(one, frame0, matrix);
    ASSERT_EQ(matrix.size(), frame_length);
    for (std::size_t col = 0; col < frame_length; ++col) EXPECT_EQ(matrix[col], col == 512 ? 0.25f : 0.0f) << col;
}

// The mean is taken over the real samples only: dividing frame 0's 512 samples by the full 1024
// would give about 0.354 instead of 0.5.
TEST(CrepeInput, RmsCoversTheFrameInsideTheRecording) {
    std::vector<float> samples(2000, 0.0f);
    for (std::size_t j = 0; j < 512; ++j) samples[j] = 0.5f;
    // Frame 0 spans samples 0..511 only: all 0.5.
    EXPECT_FLOAT_EQ(crepe_frame_rms(samples, 0), 0.5f);
    // Frame 4 spans 128..1151: 384 samples of 0.5 out of 1024.
    EXPECT_FLOAT_EQ(crepe_frame_rms(samples, 4), std::sqrt(0.25f * 384.0f / 1024.0f));
    EXPECT_EQ(crepe_frame_rms(samples, 1000), 0.0f);  // past the end
    EXPECT_EQ(crepe_frame_rms({}, 0), 0.0f);
}

TEST(CrepeInput, SelectionFollowsMaskGateAndStride) {
    const std::vector<float> loud(16000, 0.1f);
    std::vector<float> half_silent = loud;
    // With samples 0..7999 silent, frame 46 ends at 7871 and is dropped, while frame 47 reaches
    // 8031 and holds 32 samples of 0.1, an RMS of about 0.018, above the 0.001 gate. Frames
    // 47..100 make the 54 expected.
    std::fill(half_silent.begin(), half_silent.begin() + 8000, 0.0f);

    // Shorter than the 101 frames of the recording: frames without a mask entry count as unwanted.
    const std::vector<std::uint8_t> first50(50, 1);
    std::vector<std::uint8_t> sparse(101, 0);
    // At stride 4, frame 3 falls in the stride 0..3 and frame 7 in 4..7, so their first frames, 0
    // and 4, are selected though the mask holds 0 there.
    sparse[3] = sparse[7] = 1;
    const struct {
        const char* name;
        const std::vector<float>* samples;
        const std::vector<std::uint8_t>* mask;
        float gate;
        std::uint64_t stride;
        std::vector<std::uint64_t> want_first;
        std::size_t want_count;
    } cases[] = {
        {"no mask, no gate", &loud, nullptr, 0.0f, 1, {0, 1, 2}, 101},
        {"mask of 50 entries", &loud, &first50, 0.0f, 1, {0, 1, 2}, 50},
        {"sparse mask", &loud, &sparse, 0.0f, 1, {3, 7}, 2},
        {"gate drops the silent half", &half_silent, nullptr, 0.001f, 1, {47, 48, 49}, 54},
        {"gate of 0 is off", &half_silent, nullptr, 0.0f, 1, {0, 1}, 101},
        {"negative gate is off", &half_silent, nullptr, -1.0f, 1, {0, 1}, 101},
        {"stride 4 keeps a candidate wanted anywhere in its stride", &loud, &sparse, 0.0f, 4, {0, 4}, 2},
        {"stride 0 counts as 1", &loud, nullptr, 0.0f, 0, {0, 1}, 101},
    };
    for (const auto& c : cases) {
        std::optional<std::span<const std::uint8_t>> mask;
        if (c.mask) mask = std::span<const std::uint8_t>(*c.mask);
        const auto selected = select_crepe_frames(*c.samples, mask, c.gate, c.stride);
        EXPECT_EQ(selected.size(), c.want_count) << c.name;
        for (std::size_t i = 0; i < c.want_first.size() && i < selected.size(); ++i)
            EXPECT_EQ(selected[i], c.want_first[i]) << c.name << " #" << i;
    }
}

TEST(CrepeInput, DigitalSilenceUnderTheGateSelectsNothing) {
    const std::vector<float> silence(16000, 0.0f);
    EXPECT_TRUE(select_crepe_frames(silence, std::nullopt, 0.001f, 1).empty());
}

TEST(CrepeBins, BinsMapToCentsAboveTenHertz) {
    const struct {
        std::size_t bin;
        double hz;
    } cases[] = {{0, 31.70}, {1, 32.068}, {180, 253.60}, {359, 2005.497}};
    for (const auto& c : cases) {
        // Bins are 20 cents apart and start 1997.38 cents above 10 Hz, so 60 bins make an octave:
        // bin 180 is three octaves over bin 0, 8 x 31.70 = 253.60 Hz.
        const double want = 10.0 * std::exp2((20.0 * static_cast<double>(c.bin) + 1997.379408437619) / 1200.0);
        EXPECT_DOUBLE_EQ(crepe_bin_frequency_hz(c.bin), want) << c.bin;
        EXPECT_NEAR(crepe_bin_frequency_hz(c.bin), c.hz, 0.01) << c.bin;
        EXPECT_NEAR(crepe_bin_midi(c.bin), 12.0 * std::log2(want / 440.0) + 69.0, 1e-9) << c.bin;
    }
    // Five bins to the semitone.
    EXPECT_NEAR(crepe_bin_midi(105) - crepe_bin_midi(100), 1.0, 1e-9);
}

TEST(CrepeActivationsRecord, WholeFramesOnly) {
    auto ok = finish_crepe_activations(std::vector<float>(720, 0.5f));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->frame_count(), 2u);
    auto bad = finish_crepe_activations(std::vector<float>(361, 0.0f));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "analysis failed: CREPE output contains 361 values, which is not divisible by 360 pitch bins");
}

}  // namespace
