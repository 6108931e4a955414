#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "codec-core/codec_error.hpp"
#include "codec-core/decode_limits.hpp"
#include "pcm-core/audio_buffer.hpp"

// The accumulator of one decode: the limit checks per packet and the conversion to f32.
namespace codec_core::audio::decode {

enum class SampleFormat {
    // What a decoder hands over, in host byte order.
    u8, s16, s32, s64, f32, f64,
    // Raw PCM as a container stores it, converted exactly as the matching decoder followed by
    // the conversion of its output format would: 24-bit values as s32 shifted up by 8, signed
    // 8-bit as u8 offset by 128.
    s8, s16le, s16be, s24le, s24be, s32le, s32be, f32le, f32be, f64le, f64be,
};

std::size_t sample_bytes(SampleFormat format) noexcept;
// True for the formats of raw container bytes (from s8 on).
bool is_container_format(SampleFormat format) noexcept;

// One decoded packet as the framework hands it over.
struct DecodedBlock {
    std::uint32_t sample_rate = 0;
    std::uint64_t channels = 0;
    std::uint64_t capacity = 0;  // frames the block has room for
    std::uint64_t frames = 0;
    SampleFormat format = SampleFormat::f32;
    bool planar = false;
    const std::uint8_t* const* planes = nullptr;  // one per channel when planar, else planes[0]
};

// What a track declares before decoding; each item is optional.
struct TrackInfo {
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::uint64_t> channels;
    std::optional<std::uint64_t> total_frames;
    std::optional<std::uint64_t> max_packet_frames;
};

std::expected<void, CodecError> check_sample_rate(std::uint32_t rate, const DecodeLimits& limits);
std::expected<void, CodecError> check_channel_count(std::uint64_t channels, const DecodeLimits& limits);
// The checks made on a track before its decoder is created.
std::expected<void, CodecError> check_track(const TrackInfo& track, const DecodeLimits& limits);

class DecodeState {
public:
    DecodeState(const TrackInfo& track, const DecodeLimits& limits)
        : channels_(track.channels), sample_rate_(track.sample_rate), limits_(limits) {}

    // Reserves the declared frames x channels at once when they lie within the limits and are
    // plausible for the encoded size, sparing the growth copies; a failure here is ignored.
    void reserve_declared(const TrackInfo& track, std::uint64_t encoded_bytes);
    std::expected<void, CodecError> append_decoded_packet(const DecodedBlock& block);
    // Rate 44100 and 2 channels stand in for what neither the track nor a packet told.
    std::expected<pcm_core::AudioBuffer, CodecError> finish() &&;

    std::uint64_t frames() const noexcept { return frames_; }
    std::size_t sample_capacity() const noexcept { return samples_.capacity(); }

private:
    std::expected<void, CodecError> reserve_samples(unsigned __int128 needed, unsigned __int128 limit);

    std::optional<std::uint64_t> channels_;
    std::optional<std::uint32_t> sample_rate_;
    std::vector<float> samples_;
    std::uint64_t frames_ = 0;
    DecodeLimits limits_;
};

}  // namespace codec_core::audio::decode
