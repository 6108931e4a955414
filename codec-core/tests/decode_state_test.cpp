/*
 * Feeds hand-built packets to DecodeState and checks the interleaved f32 audio, or the error text,
 * that comes out. A test constructs the state from a TrackInfo and a set of limits, may call
 * reserve_declared, appends packets, and then moves the state into finish(), which yields the
 * samples, layout and rate. Limit validation and check_track are free functions, tested without
 * any state. The packets only point at sample memory, so that memory has to live until
 * append_decoded_packet returns. Errors are compared as whole strings, so rewording a message in
 * the library breaks these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "codec-core/decode_limits.hpp"
#include "decode_state.hpp"

namespace {

using namespace codec_core::audio::decode;
using codec_core::CodecError;
using codec_core::describe_codec_error;

// Half of this value still fits in 64 bits but three times that half does not, which is what the
// overflow test relies on.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Success maps to "ok", so a call that wrongly succeeds shows up as an ordinary string mismatch,
// and error() is read only when there is one.
std::string error_text(const std::expected<void, CodecError>& r) { return r ? "ok" : describe_codec_error(r.error()); }

// Interleaved f32 block over caller-owned samples.
struct F32Block {
    std::vector<float> samples;
    // A member rather than a local, because the returned block stores its address: the F32Block
    // must outlive the block and must not move meanwhile.
    const std::uint8_t* plane = nullptr;
    // The channel count divides the sample count, so it must not be zero; 8 samples over 2
    // channels give 4 frames, and a remainder would be dropped.
    DecodedBlock block(std::uint32_t rate, std::uint64_t channels) {
        plane = reinterpret_cast<const std::uint8_t*>(samples.data());
        DecodedBlock b;
        b.sample_rate = rate;
        b.channels = channels;
        b.frames = samples.size() / channels;
        // Capacity equals the frame count here, so the packet capacity limits see exactly the size
        // of the sample list.
        b.capacity = b.frames;
        b.format = SampleFormat::f32;
        b.planes = &plane;
        return b;
    }
};

TEST(DecodeLimits, ValidationRejectsZeroLimitsAndDisorderedRates) {
    EXPECT_TRUE(validate_decode_limits(UNLIMITED_DECODE_LIMITS));
    const char* text = "invalid input: audio decode limits must be non-zero and have an ordered sample-rate range";
    // Seven copies that are valid as they stand; each gets one defect, so no other rule can be the
    // cause of its error.
    std::vector<DecodeLimits> bad(7, UNLIMITED_DECODE_LIMITS);
    bad[0].max_encoded_bytes = 0;
    bad[1].max_channels = 0;
    bad[2].max_duration_secs = 0;
    bad[3].max_frames = 0;
    bad[4].max_samples = 0;
    bad[5].min_sample_rate = 0;
    // Both rates are non-zero, so only the ordering rule can reject this entry.
    bad[6].min_sample_rate = 48001, bad[6].max_sample_rate = 48000;
    for (const auto& limits : bad) EXPECT_EQ(error_text(validate_decode_limits(limits)), text);
}

TEST(DecodeState, ConvertsEverySampleFormatToF32) {
    // Unsigned bytes are centred on 128: 0 gives (0 - 128) / 128 = -1, and 255 gives 127/128.
    const std::uint8_t u8[] = {128, 0, 255};
    // Signed integers are divided by the magnitude of their minimum, here 32768, so -1 is reached
    // exactly while the maximum stays just below 1.
    const std::int16_t s16[] = {-32768, 16384, 32767};
    // 256 / 2^31 is 2^-23, a small value that would vanish if the low bits were dropped before
    // scaling.
    const std::int32_t s32[] = {std::numeric_limits<std::int32_t>::min(), 1 << 30, 256};
    const std::int64_t s64[] = {std::numeric_limits<std::int64_t>::min(), std::int64_t(1) << 62, 0};
    // Doubles are narrowed without scaling or clipping: -2.5 survives, and 1e-50 lies below the
    // smallest f32 subnormal, so it becomes 0.
    const double f64[] = {0.1, -2.5, 1e-50};
    const struct {
        SampleFormat format;
        const void* data;
        std::vector<float> expected;
    } cases[] = {
        {SampleFormat::u8, u8, {0.0f, -1.0f, 127.0f / 128.0f}},
        {SampleFormat::s16, s16, {-1.0f, 0.5f, 32767.0f / 32768.0f}},
        {SampleFormat::s32, s32, {-1.0f, 0.5f, 0x1p-23f}},
        {SampleFormat::s64, s64, {-1.0f, 0.5f, 0.0f}},
        {SampleFormat::f64, f64, {0.1f, -2.5f, 0.0f}},
    };
    for (const auto& tc : cases) {
        const auto* plane = static_cast<const std::uint8_t*>(tc.data);
        // The two counts after the channels are capacity and then frames; both are 3 here, but the
        // overflow test depends on their order.
        DecodedBlock b{44100, 1, 3, 3, tc.format, false, &plane};
        DecodeState state(TrackInfo{}, UNLIMITED_DECODE_LIMITS);
        ASSERT_TRUE(state.append_decoded_packet(b));
        // finish() is called on an rvalue, so the state counts as used up and each row needs a new
        // one.
        auto out = std::move(state).finish();
        ASSERT_TRUE(out);
        // Exact comparison without tolerance: the expected values have to be the correctly rounded
        // floats.
        EXPECT_EQ(out->samples, tc.expected);
    }
}

// Raw container bytes, three samples each: the extremes and one value between.
TEST(DecodeState, ConvertsRawContainerSamplesToF32) {
    // Bytes are listed in storage order. For s24le, 00 00 80 reads as 0x800000, which is -8388608
    // and scales to -1. The largest s32le value, 2147483647 / 2^31, has no f32 of its own and
    // rounds up to 1. The f64be bytes starting 47 F0 are 2^128, beyond the f32 range, so infinity
    // is expected.
    const struct {
        SampleFormat format;
        std::vector<std::uint8_t> bytes;
        std::vector<float> expected;
    } cases[] = {
        {SampleFormat::s8, {0x80, 0x40, 0x7F}, {-1.0f, 0.5f, 127.0f / 128.0f}},
        {SampleFormat::s16le, {0x00, 0x80, 0x00, 0x40, 0xFF, 0x7F}, {-1.0f, 0.5f, 32767.0f / 32768.0f}},
        {SampleFormat::s16be, {0x80, 0x00, 0xC0, 0x00, 0x00, 0x01}, {-1.0f, -0.5f, 0x1p-15f}},
        {SampleFormat::s24le, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0x7F}, {-1.0f, 0.5f, 8388607.0f / 8388608.0f}},
        {SampleFormat::s24be, {0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01}, {-1.0f, -0x1p-23f, 0x1p-23f}},
        {SampleFormat::s32le, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0x7F}, {-1.0f, 0.5f, 1.0f}},
        {SampleFormat::s32be, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}, {-1.0f, 0x1p-23f, 0x1p-31f}},
        {SampleFormat::f32le, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00}, {1.0f, -2.0f, 0.0f}},
        {SampleFormat::f32be, {0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x7F, 0x7F, 0xFF, 0xFF}, {0.5f, 0x1p-149f, 3.4028235e38f}},
        {SampleFormat::f64le, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, {0.5f, INFINITY, 0.1f}},
        {SampleFormat::f64be, {0xC0, 0x04, 0, 0, 0, 0, 0, 0, 0x47, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {-2.5f, INFINITY, 0.0f}},
    };
    for (const auto& tc : cases) {
        const std::uint8_t* plane = tc.bytes.data();
        DecodedBlock b{44100, 1, 3, 3, tc.format, false, &plane};
        DecodeState state(TrackInfo{}, UNLIMITED_DECODE_LIMITS);
        ASSERT_TRUE(state.append_decoded_packet(b));
        auto out = std::move(state).finish();
        ASSERT_TRUE(out);
        // The format is printed as its number to tell which row failed.
        EXPECT_EQ(out->samples, tc.expected) << static_cast<int>(tc.format);
    }
}

// Frame order is left then right: 16384 and -16384 give 0.5 and -0.5, then 0 and 8192 give 0 and
// 0.25.
TEST(DecodeState, InterleavesPlanarBlocks) {
    const std::int16_t left[] = {1 << 14, 0};
    const std::int16_t right[] = {-(1 << 14), 1 << 13};
    // Planar data needs one pointer per channel, in channel order; the interleaved blocks in the
    // other tests pass just one.
    const std::uint8_t* planes[] = {reinterpret_cast<const std::uint8_t*>(left),
                                    reinterpret_cast<const std::uint8_t*>(right)};
    DecodeState state(TrackInfo{}, UNLIMITED_DECODE_LIMITS);
    ASSERT_TRUE(state.append_decoded_packet(DecodedBlock{8000, 2, 2, 2, SampleFormat::s16, true, planes}));
    auto out = std::move(state).finish();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->samples, (std::vector<float>{0.5f, -0.5f, 0.0f, 0.25f}));
    EXPECT_EQ(out->layout, pcm_core::ChannelLayout(pcm_core::Stereo{}));
    EXPECT_EQ(out->sample_rate, 8000u);
    // The input was planar, but the output is interleaved and has to say so.
    EXPECT_FALSE(out->planar);
}

// The first packet fixes the rate and channel count for the rest of the stream, unless the track
// has declared them already.
TEST(DecodeState, RejectsStreamsThatChangeRateOrChannels) {
    const char* text = "decode failed: decoded stream changed sample rate or channel count between packets";
    F32Block a{{0.f, 0.f}}, b{{0.f, 0.f}};
    {
        DecodeState state(TrackInfo{}, UNLIMITED_DECODE_LIMITS);
        ASSERT_TRUE(state.append_decoded_packet(a.block(44100, 2)));
        EXPECT_EQ(error_text(state.append_decoded_packet(b.block(48000, 2))), text);
    }
    {
        DecodeState state(TrackInfo{}, UNLIMITED_DECODE_LIMITS);
        ASSERT_TRUE(state.append_decoded_packet(a.block(44100, 2)));
        EXPECT_EQ(error_text(state.append_decoded_packet(b.block(44100, 1))), text);
    }
    {
        // With a declared rate of 48000, even the first packet is refused when it arrives at
        // 44100.
        TrackInfo declared{48000, 2, std::nullopt, std::nullopt};
        DecodeState state(declared, UNLIMITED_DECODE_LIMITS);
        EXPECT_EQ(error_text(state.append_decoded_packet(a.block(44100, 2))), text);
    }
}

TEST(DecodeState, ChecksLimitsPerPacketInOrder) {
    // Starts from no limits and tightens one, so each row can trip only the check it names.
    auto limits_with = [](auto change) {
        DecodeLimits l = UNLIMITED_DECODE_LIMITS;
        change(l);
        return l;
    };
    F32Block block{std::vector<float>(8, 0.0f)};  // 4 stereo frames
    // The block has 4 stereo frames, so 8 samples, and each limit sits just under what it needs.
    // For the duration row, 3 Hz times 1 second allows 3 frames, and the fourth is too many.
    const struct {
        const char* name;
        DecodeLimits limits;
        std::uint32_t rate;
        const char* text;
    } cases[] = {
        {"rate below range", limits_with([](DecodeLimits& l) { l.min_sample_rate = 8001; }), 8000,
         "invalid input: decoded sample rate 8000 Hz is outside 8001..=4294967295 Hz"},
        {"too many channels", limits_with([](DecodeLimits& l) { l.max_channels = 1; }), 8000,
         "audio decoded channel count exceeds its limit (2 > 1)"},
        {"capacity over frame limit", limits_with([](DecodeLimits& l) { l.max_frames = 3; }), 8000,
         "audio decoded packet frame capacity exceeds its limit (4 > 3)"},
        {"capacity over sample limit", limits_with([](DecodeLimits& l) { l.max_samples = 7; }), 8000,
         "audio decoded packet sample capacity exceeds its limit (8 > 7)"},
        {"duration", limits_with([](DecodeLimits& l) { l.max_duration_secs = 1; }), 3,
         "audio decoded duration frame count exceeds its limit (4 > 3)"},
    };
    for (const auto& tc : cases) {
        DecodeState state(TrackInfo{}, tc.limits);
        EXPECT_EQ(error_text(state.append_decoded_packet(block.block(tc.rate, 2))), tc.text) << tc.name;
    }
    F32Block empty{{}};
    DecodeState state(TrackInfo{}, UNLIMITED_DECODE_LIMITS);
    DecodedBlock zero = empty.block(8000, 2);
    // Set after block() has run, since block() divides by the channel count.
    zero.channels = 0;
    EXPECT_EQ(error_text(state.append_decoded_packet(zero)), "invalid input: decoded audio contains no channels");
}

TEST(DecodeState, OverflowsOfTheSizeArithmeticAreInvalidInput) {
    const std::uint8_t* plane = nullptr;
    DecodeState state(TrackInfo{}, UNLIMITED_DECODE_LIMITS);
    // The capacity of kMax / 2 frames times 3 channels passes 2^64. The plane pointer is null, so
    // the product must be refused before any sample is read.
    DecodedBlock huge{44100, 3, kMax / 2, 0, SampleFormat::f32, false, &plane};
    EXPECT_EQ(error_text(state.append_decoded_packet(huge)),
              "invalid input: decoded packet capacity multiplication overflowed");
    // A capacity of 1 passes the first multiplication, so the frame count is what overflows. The
    // state is used again after its first failure and still reports the new cause.
    DecodedBlock frames{44100, 3, 1, kMax / 2, SampleFormat::f32, false, &plane};
    EXPECT_EQ(error_text(state.append_decoded_packet(frames)),
              "invalid input: decoded packet frame/channel multiplication overflowed");
}

// The limit counts frames over all packets, not per packet: 5 + 5 = 10 is allowed at 10 Hz, and
// one more frame makes 11.
TEST(DecodeState, DurationLimitAllowsExactlyRateTimesSeconds) {
    DecodeLimits limits = UNLIMITED_DECODE_LIMITS;
    limits.max_duration_secs = 1;
    F32Block part{std::vector<float>(5, 0.0f)};
    DecodeState state(TrackInfo{}, limits);
    ASSERT_TRUE(state.append_decoded_packet(part.block(10, 1)));
    ASSERT_TRUE(state.append_decoded_packet(part.block(10, 1)));  // 10 frames: exactly one second
    F32Block one{{0.0f}};
    EXPECT_EQ(error_text(state.append_decoded_packet(one.block(10, 1))),
              "audio decoded duration frame count exceeds its limit (11 > 10)");
}

// The third packet needs 90 samples; doubling 60 would give 120, so the limit of 100 caps it. The
// fourth needs 120 and fails. Capacities are compared exactly, so a growth policy that rounds up
// would break this test.
TEST(DecodeState, SampleListGrowsByDoublingButNeverPastTheLimits) {
    DecodeLimits limits = UNLIMITED_DECODE_LIMITS;
    limits.max_samples = 100;
    F32Block block{std::vector<float>(30, 0.0f)};
    DecodeState state(TrackInfo{}, limits);
    ASSERT_TRUE(state.append_decoded_packet(block.block(8000, 1)));
    EXPECT_EQ(state.sample_capacity(), 30u);
    ASSERT_TRUE(state.append_decoded_packet(block.block(8000, 1)));
    EXPECT_EQ(state.sample_capacity(), 60u);
    ASSERT_TRUE(state.append_decoded_packet(block.block(8000, 1)));
    EXPECT_EQ(state.sample_capacity(), 100u);  // min(limit, 2 x 60)
    EXPECT_EQ(error_text(state.append_decoded_packet(block.block(8000, 1))),
              "audio decoded sample count exceeds its limit (120 > 100)");
}

TEST(DecodeState, TrackDeclarationsAreCheckedBeforeDecoding) {
    DecodeLimits limits = UNLIMITED_DECODE_LIMITS;
    limits.max_duration_secs = 1;
    // 44100 frames at 44100 Hz last exactly one second, which the limit still allows.
    EXPECT_TRUE(check_track(TrackInfo{44100, 2, 44100, 1152}, limits));
    EXPECT_EQ(error_text(check_track(TrackInfo{44100, 2, 44101, 1152}, limits)),
              "audio decoded duration frame count exceeds its limit (44101 > 44100)");
    limits = UNLIMITED_DECODE_LIMITS;
    limits.max_frames = 1000;
    // No total length is declared, so the 1152 in the last field is enough to break the frame
    // limit.
    EXPECT_EQ(error_text(check_track(TrackInfo{44100, 2, std::nullopt, 1152}, limits)),
              "audio decoded frame count exceeds its limit (1152 > 1000)");
    limits = UNLIMITED_DECODE_LIMITS;
    limits.max_samples = 10;
    // 2 frames of 6 channels make 12 samples; the missing rate does not prevent this check.
    EXPECT_EQ(error_text(check_track(TrackInfo{std::nullopt, 6, 2, std::nullopt}, limits)),
              "audio decoded sample count exceeds its limit (12 > 10)");
    EXPECT_EQ(error_text(check_track(TrackInfo{0, std::nullopt, std::nullopt, std::nullopt}, limits)),
              "invalid input: decoded sample rate 0 Hz is outside 1..=4294967295 Hz");
}

TEST(DecodeState, StreamWithoutPacketsUsesDeclaredOrDefaultFormat) {
    // With neither packets nor declarations, the result is empty stereo at 44100 Hz rather than an
    // error.
    auto fallback = DecodeState(TrackInfo{}, UNLIMITED_DECODE_LIMITS);
    auto out = std::move(fallback).finish();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->layout, pcm_core::ChannelLayout(pcm_core::Stereo{}));
    EXPECT_EQ(out->sample_rate, 44100u);
    EXPECT_TRUE(out->samples.empty());

    auto declared = DecodeState(TrackInfo{22050, 6, std::nullopt, std::nullopt}, UNLIMITED_DECODE_LIMITS);
    out = std::move(declared).finish();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->layout, pcm_core::ChannelLayout(pcm_core::Multi{6}));
    EXPECT_EQ(out->sample_rate, 22050u);

    DecodeLimits limits = UNLIMITED_DECODE_LIMITS;
    // The default rate has to pass the limits too: 44100 is below 48000, so finish() fails even
    // though there is no audio.
    limits.min_sample_rate = 48000;
    auto too_slow = DecodeState(TrackInfo{}, limits);
    EXPECT_FALSE(std::move(too_slow).finish());
}

}  // namespace

namespace {

TEST(DecodeState, DeclaredLengthIsReservedOnlyWithinLimitsAndPlausibility) {
    using namespace codec_core::audio::decode;
    // 44100 frames of 2 channels come to 88200 samples, the figure the cases below are built
    // around.
    const TrackInfo declared{44100, 2, 44100, std::nullopt};
    DecodeState honest(declared, UNLIMITED_DECODE_LIMITS);
    // 176400 bytes allow 2 bytes per declared sample, so the declared length is believed and
    // reserved in full.
    honest.reserve_declared(declared, 176400);
    EXPECT_EQ(honest.sample_capacity(), 88200u);

    DecodeState tiny_file(declared, UNLIMITED_DECODE_LIMITS);
    tiny_file.reserve_declared(declared, 100);  // 100 bytes cannot hold 88200 samples
    EXPECT_EQ(tiny_file.sample_capacity(), 0u);

    DecodeLimits limits = UNLIMITED_DECODE_LIMITS;
    // One sample less than declared: nothing is reserved, not even up to the limit.
    limits.max_samples = 88199;
    DecodeState over_limit(declared, limits);
    over_limit.reserve_declared(declared, 176400);
    EXPECT_EQ(over_limit.sample_capacity(), 0u);

    // 2^62 stereo frames are 2^63 samples, more bytes than a 64-bit size can express. The byte
    // count passed below is just as large, so the plausibility check alone would not turn it away.
    const TrackInfo absurd{44100, 2, std::uint64_t(1) << 62, std::nullopt};
    DecodeState huge(absurd, UNLIMITED_DECODE_LIMITS);
    huge.reserve_declared(absurd, std::uint64_t(1) << 62);  // the allocation fails quietly
    EXPECT_EQ(huge.sample_capacity(), 0u);
}

}  // namespace
