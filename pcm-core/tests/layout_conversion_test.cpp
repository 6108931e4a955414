/*
 * Pins down what the layout conversions return for mono, stereo and multichannel input in both
 * sample arrangements, including buffers that end in a partial frame. Small tables hold
 * hand-written results, while one larger test recomputes the mean and side signals frame by frame
 * and compares them with the block loops. Inputs come from one helper with a fixed sample rate,
 * and the tests share no state that changes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "pcm-core/layout_conversion.hpp"

namespace {

using namespace pcm_core;

// These values and their small sums are exact in binary floating point, so the expected results
// can be compared with == whatever the order of addition.
constexpr float a = 0.5f, b = -0.25f, c = 1.0f, d = 0.75f, e = -1.0f;

AudioBuffer make(ChannelLayout layout, std::vector<float> samples, bool planar = false) {
    return AudioBuffer{layout, std::move(samples), 44100, planar};
}

TEST(AudioBuffer, ChannelAndFrameCounts) {
    EXPECT_EQ(make(Mono{}, {a, b, c}).frame_count(), 3u);
    EXPECT_EQ(make(Stereo{}, {a, b, c, d, e}).frame_count(), 2u);
    EXPECT_EQ(make(Multi{3}, {a, b, c, d, e}).frame_count(), 1u);
    EXPECT_EQ(make(Multi{0}, {a, b}).frame_count(), 0u);
    EXPECT_EQ(channel_count(Multi{6}), 6u);
}

TEST(DownmixToMono, AveragesChannelsOfWholeFrames) {
    struct Case {
        std::string name;
        AudioBuffer in;
        std::vector<float> expected;
    };
    // In the planar stereo case 5 samples make 2 frames, so the second channel starts at index 2:
    // the pairs are a with c and b with d, and e belongs to no frame.
    const Case cases[] = {
        {"stereo interleaved, odd tail ignored", make(Stereo{}, {a, b, c, d, e}), {(a + b) / 2, (c + d) / 2}},
        {"stereo planar", make(Stereo{}, {a, b, c, d, e}, true), {(a + c) / 2, (b + d) / 2}},
        {"multi of three", make(Multi{3}, {a, b, c, d, e, a}), {(a + b + c) / 3, (d + e + a) / 3}},
        {"multi of two is like stereo", make(Multi{2}, {a, b, c, d}), {(a + b) / 2, (c + d) / 2}},
        {"fewer samples than channels", make(Stereo{}, {a}), {}},
        {"multi of zero", make(Multi{0}, {a, b}), {}},
        {"empty", make(Multi{4}, {}), {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const AudioBuffer out = downmix_to_mono(tc.in);
        EXPECT_EQ(out.layout, ChannelLayout{Mono{}});
        EXPECT_EQ(out.samples, tc.expected);
        EXPECT_EQ(out.sample_rate, 44100u);
        EXPECT_FALSE(out.planar);
    }
}

// The block loops must give, bit for bit, what one frame at a time gives: lengths around the
// block size, both arrangements, several channel counts, and the values whose sums depend on the
// order of the additions (-0, NaN, infinities, subnormals, large and tiny mixed).
TEST(DownmixToMono, BlockLoopsMatchAFrameByFrameSumBitForBit) {
    const float specials[] = {-0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e-40f, -1e-40f, 3.4e38f, 1e-7f, -0.3f};
    // A fixed seed and wrapping unsigned arithmetic give the same samples on every run, so a
    // failure can be repeated.
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, and the scaling maps them into [-1, 1).
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    };
    // Comparing floats would fail on equal NaNs and let -0 pass for 0, so the bit patterns are
    // compared instead.
    const auto bits = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> out;
        for (const float x : v) out.push_back(std::bit_cast<std::uint32_t>(x));
        return out;
    };
    for (const std::size_t channels : {2u, 3u, 6u}) {
        for (const bool planar : {false, true}) {
            // Covers no block, a partial block, exactly one block and one frame beyond it; 1000
            // frames are 3 blocks of 256 and 232 left over.
            for (const std::size_t frames : {0u, 1u, 255u, 256u, 257u, 1000u}) {
                SCOPED_TRACE(std::to_string(channels) + " channels, planar " + std::to_string(planar) + ", " +
                             std::to_string(frames) + " frames");
                std::vector<float> samples(channels * frames);
                // From index 3 on, every seventh sample is a special value, taken in turn: index 3
                // gets the first, index 10 the second, and index 73 the first again.
                for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = i % 7 == 3 ? specials[(i / 7) % 10] : next();
                // Two channels must be tagged Stereo here, because extract_side goes by the layout
                // type and returns nothing for Multi{2}.
                const ChannelLayout layout = channels == 2 ? ChannelLayout{Stereo{}} : ChannelLayout{Multi{channels}};
                const AudioBuffer in = make(layout, samples, planar);
                const auto at = [&](std::size_t f, std::size_t ch) {
                    return samples[planar ? ch * frames + f : f * channels + ch];
                };
                std::vector<float> mean(frames);
                std::vector<float> side(frames);
                for (std::size_t f = 0; f < frames; ++f) {
                    // Starting from +0 is part of the expected result: a frame holding only -0
                    // sums to +0, whereas starting from its first channel would keep -0.
                    float sum = 0.0f;
                    for (std::size_t ch = 0; ch < channels; ++ch) sum += at(f, ch);
                    mean[f] = sum / static_cast<float>(channels);
                    side[f] = (at(f, 0) - at(f, 1)) * 0.5f;
                }
                EXPECT_EQ(bits(downmix_to_mono(in).samples), bits(mean));
                // downmix_frames has no planar flag and reads its input as interleaved, so planar
                // samples do not apply.
                if (!planar) {
                    // The frame call, into its own buffer and over its input.
                    std::vector<float> apart(frames);
                    downmix_frames(samples.data(), frames, channels, apart.data());
                    EXPECT_EQ(bits(apart), bits(mean));
                    std::vector<float> over = samples;
                    downmix_frames(over.data(), frames, channels, over.data());
                    // Only the first `frames` entries are results; what follows is leftover input.
                    over.resize(frames);
                    EXPECT_EQ(bits(over), bits(mean));
                }
                if (channels == 2) {
                    EXPECT_EQ(bits(extract_side(in)->samples), bits(side));
                }
            }
        }
    }
}

TEST(DownmixToMono, MonoInputIsCopiedWithItsPlanarFlag) {
    const AudioBuffer in = make(Mono{}, {a, b, c}, true);
    // Compares whole buffers: mono input comes back as it is, planar flag included, while a real
    // downmix clears the flag.
    EXPECT_EQ(downmix_to_mono(in), in);
}

TEST(DownmixToStereo, SumsEvenChannelsLeftAndOddChannelsRight) {
    struct Case {
        std::string name;
        AudioBuffer in;
        std::vector<float> expected;
    };
    // With one channel the right side has nothing to sum, and its divisor is held at 1, so it
    // gives 0 and not the NaN of 0 / 0. In the planar case the channels are (a, b), (c, d) and (e,
    // a), so frame 0 has (a + e) / 2 on the left and c on the right.
    const Case cases[] = {
        {"mono duplicates", make(Mono{}, {a, b}), {a, a, b, b}},
        {"multi of one: left only", make(Multi{1}, {a, b}), {a, 0.0f, b, 0.0f}},
        {"multi of two like stereo", make(Multi{2}, {a, b, c, d}), {a, b, c, d}},
        {"multi of three", make(Multi{3}, {a, b, c}), {(a + c) / 2, b}},
        {"multi of six", make(Multi{6}, {a, b, c, d, e, a}), {(a + c + e) / 3, (b + d + a) / 3}},
        {"multi of three planar", make(Multi{3}, {a, b, c, d, e, a}, true), {(a + e) / 2, c, (b + a) / 2, d}},
        {"multi of zero", make(Multi{0}, {a, b}), {}},
        {"empty mono", make(Mono{}, {}), {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const AudioBuffer out = downmix_to_stereo(tc.in);
        EXPECT_EQ(out.layout, ChannelLayout{Stereo{}});
        EXPECT_EQ(out.samples, tc.expected);
        EXPECT_FALSE(out.planar);
    }
    // Stereo input is returned unchanged, so the result can still be planar.
    const AudioBuffer planar_stereo = make(Stereo{}, {a, b, c, d}, true);
    EXPECT_EQ(downmix_to_stereo(planar_stereo), planar_stereo);
}

TEST(ExtractSide, OnlyStereoHasASideSignal) {
    const auto side = extract_side(make(Stereo{}, {a, b, c, d, e}));
    ASSERT_TRUE(side.has_value());
    EXPECT_EQ(side->samples, (std::vector<float>{(a - b) * 0.5f, (c - d) * 0.5f}));
    EXPECT_EQ(side->layout, ChannelLayout{Mono{}});

    const auto planar = extract_side(make(Stereo{}, {a, b, c, d, e}, true));
    ASSERT_TRUE(planar.has_value());
    EXPECT_EQ(planar->samples, (std::vector<float>{(a - c) * 0.5f, (b - d) * 0.5f}));
    EXPECT_FALSE(planar->planar);

    // A stereo buffer without samples still has a side signal, an empty one; no value at all is
    // kept for other layouts.
    const auto empty = extract_side(make(Stereo{}, {}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->samples.empty());

    EXPECT_FALSE(extract_side(make(Mono{}, {a, b})).has_value());
    EXPECT_FALSE(extract_side(make(Multi{2}, {a, b})).has_value());
    EXPECT_FALSE(extract_side(make(Multi{6}, {})).has_value());
}

TEST(ToInterleaved, ReordersPlanarBlocksAndPadsWithZeros) {
    // The output keeps the input's length. Five samples make 2 whole frames, so e is not carried
    // over and the fifth place stays 0.
    const AudioBuffer out = to_interleaved(make(Stereo{}, {a, b, c, d, e}, true));
    EXPECT_EQ(out.samples, (std::vector<float>{a, c, b, d, 0.0f}));
    EXPECT_EQ(out.layout, ChannelLayout{Stereo{}});
    EXPECT_FALSE(out.planar);

    const AudioBuffer multi = to_interleaved(make(Multi{3}, {a, b, c, d, e, a, b}, true));
    EXPECT_EQ(multi.samples, (std::vector<float>{a, c, e, b, d, a, 0.0f}));
    EXPECT_EQ(multi.layout, ChannelLayout{Multi{3}});

    // Zero channels mean zero frames: nothing is copied and the 3 zeros remain.
    EXPECT_EQ(to_interleaved(make(Multi{0}, {a, b, c}, true)).samples, (std::vector<float>{0.0f, 0.0f, 0.0f}));

    // Interleaved input is copied whole, so here the odd last sample survives instead of becoming
    // 0.
    const AudioBuffer interleaved = make(Stereo{}, {a, b, c});
    EXPECT_EQ(to_interleaved(interleaved), interleaved);
}

}  // namespace
