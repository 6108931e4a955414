/*
 * Checks how float samples become device samples, how a stream's data callback fills whatever
 * buffer it is handed, and which text each stream error kind gives. The callback tests wrap a
 * ConstantRenderer in a callback state, put that in a shared CallbackHandover and call the typed
 * callback on a plain vector, as a device would. The callback takes the state out of the handover
 * on its first call and owns the renderer from then on, so recorded frame counts are read through
 * a raw pointer that is good only while the callback lives. Where output is compared, buffers
 * start with a value the callback must overwrite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "audio-io/device/callback/callback_state.hpp"
#include "audio-io/device/callback/sample_conversion.hpp"
#include "audio-io/device/callback/stream_status.hpp"
#include "test-support/allocation_counter.hpp"
#include "test_renderers.hpp"

namespace {

using namespace audio_io;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SampleConversion, ClampsTruncatesAndOffsetsLikeTheDeviceTypes) {
    // Full scale is 32768, so 1.0 lands one past the top and saturates at 32767, while -1.0 fits
    // exactly.
    EXPECT_EQ(convert_sample<std::int16_t>(1.0f), 32767);
    EXPECT_EQ(convert_sample<std::int16_t>(-1.0f), -32768);
    // 0.5 * 32768 is 16384; a scale of 32767 would truncate 16383.5 to 16383 and fail here.
    EXPECT_EQ(convert_sample<std::int16_t>(0.5f), 16384);
    EXPECT_EQ(convert_sample<std::int16_t>(-0.99999f), -32767);  // truncated toward zero
    EXPECT_EQ(convert_sample<std::int16_t>(7.0f), 32767);
    EXPECT_EQ(convert_sample<std::uint8_t>(-1.0f), 0);
    EXPECT_EQ(convert_sample<std::uint8_t>(1.0f), 255);
    EXPECT_EQ(convert_sample<std::int8_t>(1.0f), 127);
    EXPECT_EQ(convert_sample<std::int8_t>(-1.0f), -128);
    // Unsigned types take the signed result moved up by half the range: 0 becomes 0x8000, and
    // 32767 + 32768 gives 0xFFFF.
    EXPECT_EQ(convert_sample<std::uint16_t>(0.0f), 0x8000);
    EXPECT_EQ(convert_sample<std::uint16_t>(1.0f), 0xFFFF);
    EXPECT_EQ(convert_sample<std::int32_t>(1.0f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(convert_sample<std::int32_t>(-1.0f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(convert_sample<std::uint32_t>(-1.0f), 0u);
    EXPECT_EQ(convert_sample<std::uint32_t>(0.0f), 0x80000000u);
    // 1.0 scales to 2^63, which std::int64_t cannot hold, and casting such a float is undefined
    // behaviour, so the top has to be saturated rather than cast.
    EXPECT_EQ(convert_sample<std::int64_t>(1.0f), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(convert_sample<std::int64_t>(0.5f), std::int64_t{1} << 62);
    EXPECT_EQ(convert_sample<std::uint64_t>(1.0f), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(convert_sample<double>(0.25f), 0.25);
    // Float output is clamped to [-1, 1] as well, not passed through.
    EXPECT_EQ(convert_sample<float>(-3.0f), -1.0f);
}

template <class T>
void expect_non_finite_is_silence() {
    EXPECT_EQ(convert_sample<T>(kNaN), silence_of<T>());
    // An infinity is not clamped to full scale the way 7.0 is; it counts as invalid and gives
    // silence.
    EXPECT_EQ(convert_sample<T>(kInf), silence_of<T>());
    EXPECT_EQ(convert_sample<T>(-kInf), silence_of<T>());
    EXPECT_EQ(convert_sample<T>(0.0f), silence_of<T>());
}

TEST(SampleConversion, NonFiniteGivesEveryTypesSilence) {
    expect_non_finite_is_silence<std::int8_t>();
    expect_non_finite_is_silence<std::int16_t>();
    expect_non_finite_is_silence<std::int32_t>();
    expect_non_finite_is_silence<std::int64_t>();
    expect_non_finite_is_silence<std::uint8_t>();
    expect_non_finite_is_silence<std::uint16_t>();
    expect_non_finite_is_silence<std::uint32_t>();
    expect_non_finite_is_silence<std::uint64_t>();
    expect_non_finite_is_silence<float>();
    expect_non_finite_is_silence<double>();
    // The helper compares two functions with each other and would miss a shared mistake, so the
    // unsigned midpoints are also pinned as literals.
    EXPECT_EQ(silence_of<std::uint8_t>(), 0x80);
    EXPECT_EQ(silence_of<std::uint64_t>(), 0x8000000000000000ull);
}

// A stream's callback (float or 16-bit) for the renderer.
template <class T>
TypedDataCallback<T> callback_for(std::unique_ptr<BlockRenderer> renderer, std::uint16_t channels,
                                  std::uint32_t block) {
    // The local shared_ptr ends with this function, so the callback has to keep the handover alive
    // itself until its first call claims the state.
    auto handover =
        std::make_shared<CallbackHandover>(new_callback_state(std::move(renderer), channels, block, false, 48000));
    // Any T but float is requested as I16, so T must be float or std::int16_t; with another type
    // std::get would not find the alternative it asks for.
    constexpr DeviceSampleFormat format = std::is_same_v<T, float> ? DeviceSampleFormat::F32 : DeviceSampleFormat::I16;
    return std::get<TypedDataCallback<T>>(make_data_callback(format, handover));
}

TEST(DataCallback, ServesAnyBufferLengthInChunksOfTheBlockSize) {
    auto renderer = std::make_unique<ConstantRenderer>(0.25f, -0.5f);
    // Taken before the move, since the unique_ptr is empty afterwards.
    ConstantRenderer* seen = renderer.get();
    auto callback = callback_for<float>(std::move(renderer), 2, 512);
    std::vector<float> buffer(2200, 9.0f);
    callback(buffer);
    // 2200 samples over 2 channels are 1100 frames: two full blocks of 512 and a last one of 76.
    EXPECT_EQ(seen->calls, (std::vector<std::size_t>{512, 512, 76}));
    for (std::size_t i = 0; i < buffer.size(); i += 2) {
        ASSERT_EQ(buffer[i], 0.25f) << i;
        ASSERT_EQ(buffer[i + 1], -0.5f) << i;
    }
}

TEST(DataCallback, MixesDownForMonoAndLeavesExtraChannelsSilent) {
    std::vector<float> mono(8, 9.0f);
    callback_for<float>(std::make_unique<ConstantRenderer>(0.25f, -0.75f), 1, 512)(mono);
    // Mono is the average of both sides: (0.25 - 0.75) / 2 = -0.25.
    for (float x : mono) EXPECT_EQ(x, -0.25f);

    std::vector<std::int16_t> quad(16, 99);
    callback_for<std::int16_t>(std::make_unique<ConstantRenderer>(0.5f, -1.0f), 4, 512)(quad);
    // Left and right go to the first two channels of each four-sample frame; the other two must be
    // written as zero, not left at 99.
    for (std::size_t i = 0; i < quad.size(); i += 4) {
        EXPECT_EQ(quad[i], 16384);
        EXPECT_EQ(quad[i + 1], -32768);
        EXPECT_EQ(quad[i + 2], 0);
        EXPECT_EQ(quad[i + 3], 0);
    }
}

TEST(DataCallback, APartialFrameAtTheEndIsSilence) {
    auto renderer = std::make_unique<ConstantRenderer>(0.5f, 0.5f);
    ConstantRenderer* seen = renderer.get();
    std::vector<float> buffer(7, 9.0f);  // three stereo frames and one stray sample
    auto callback = callback_for<float>(std::move(renderer), 2, 2);  // owns the renderer
    callback(buffer);
    // Seven samples hold 7 / 2 = 3 whole frames, rendered as blocks of 2 and 1; the stray sample
    // is zeroed without asking the renderer.
    EXPECT_EQ(seen->calls, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(buffer, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f}));
}

TEST(DataCallback, OnlyOneStreamClaimsTheStateTheOtherPlaysSilence) {
    auto handover =
        std::make_shared<CallbackHandover>(new_callback_state(std::make_unique<ConstantRenderer>(1.0f, 1.0f), 2, 64, false, 48000));
    auto first = std::get<TypedDataCallback<std::uint8_t>>(make_data_callback(DeviceSampleFormat::U8, handover));
    auto second = std::get<TypedDataCallback<std::uint8_t>>(make_data_callback(DeviceSampleFormat::U8, handover));
    std::vector<std::uint8_t> a(8, 1), b(8, 1);
    // The first call claims the state, so the second callback finds none and plays silence.
    // Calling the first again shows that it keeps what it claimed.
    first(a);
    second(b);
    first(a);
    EXPECT_EQ(a, std::vector<std::uint8_t>(8, 255));
    EXPECT_EQ(b, std::vector<std::uint8_t>(8, 128));
    EXPECT_EQ(handover->claimed.load(), 1);
    // The state was moved out to the claiming callback, not copied.
    EXPECT_FALSE(handover->state.has_value());
}

// A block of zero frames could never advance through the buffer, so the callback has to fill it
// with silence instead of looping; the renderer's 1.0 must not show up.
TEST(DataCallback, AnEmptyBlockGivesSilence) {
    std::vector<std::int16_t> buffer(6, 5);
    callback_for<std::int16_t>(std::make_unique<ConstantRenderer>(1.0f, 1.0f), 2, 0)(buffer);
    EXPECT_EQ(buffer, std::vector<std::int16_t>(6, 0));
}

TEST(DataCallback, NeitherAllocatesNorFreesWhileServingBuffers) {
    auto handover = std::make_shared<CallbackHandover>(
        new_callback_state(std::make_unique<ConstantRenderer>(0.1f, 0.2f), 2, 512, true, 48000));
    auto callback = std::get<TypedDataCallback<std::int32_t>>(make_data_callback(DeviceSampleFormat::I32, handover));
    std::vector<std::int32_t> buffer(2 * 1100);
    // Created after the callback and the buffer, so their own allocations are not counted.
    test_support::AllocationCounter counter;
    // Each call renders 1100 frames in 3 blocks, 60 over the loop, which stays within the 64
    // entries the renderer reserves for its record.
    for (int i = 0; i < 20; ++i) callback(buffer);  // the first call claims the state and promotes
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

TEST(StreamStatus, MessagesByKind) {
    EXPECT_EQ(stream_error_message(0), std::nullopt);
    EXPECT_EQ(stream_error_message(1), "audio output device is no longer available");
    EXPECT_EQ(stream_error_message(2), "audio output backend reported a stream error");
    EXPECT_EQ(stream_error_message(3), "audio output device is consuming samples without a playback clock");
    // Kind 4 gives no message, like 0, although its neighbours do; values from 5 up share the
    // generic text.
    EXPECT_EQ(stream_error_message(4), std::nullopt);
    EXPECT_EQ(stream_error_message(5), "audio output stream reported an unknown error");
    EXPECT_EQ(stream_error_message(255), "audio output stream reported an unknown error");
}

}  // namespace
