#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <optional>
#include <vector>

#include "codec-core/codec_error.hpp"
#include "codec-core/decode.hpp"
#include "codec-core/decode_limits.hpp"
#include "pcm-core/audio_buffer.hpp"

// One decode's limit checks per packet, the conversion to f32 and the whole-buffer sink.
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

// The whole-buffer decode's sink: one sample list that grows by doubling, capped by the limits.
class BufferSink final : public DecodeSink {
public:
    explicit BufferSink(const DecodeLimits& limits) : limits_(limits) {}

    // Reserves the expected frames at once (a failure is ignored: growing still works).
    std::expected<void, CodecError> start(const StreamFormat& format) override;
    std::expected<void, CodecError> take(std::span<const float> interleaved) override;

    // Room for this many samples ahead of the first block; a failure here is ignored.
    void reserve_ahead(unsigned __int128 samples) noexcept;
    std::size_t capacity() const noexcept { return samples_.capacity(); }
    std::vector<float> release() && { return std::move(samples_); }

private:
    std::expected<void, CodecError> reserve_samples(unsigned __int128 needed);

    DecodeLimits limits_;
    unsigned __int128 capacity_limit_ = 0;
    std::vector<float> samples_;
};

// Mono for one channel, Stereo for two, Multi for more; interleaved.
pcm_core::AudioBuffer interleaved_buffer(std::uint32_t rate, std::uint64_t channels, std::vector<float> samples);

// The limit checks of one decode, packet by packet, and the conversion of each packet to f32
// frames handed to a sink.
class DecodeState {
public:
    // Collects the samples in a buffer of its own (see finish).
    DecodeState(const TrackInfo& track, const DecodeLimits& limits);
    DecodeState(const TrackInfo& track, const DecodeLimits& limits, DecodeSink& sink)
        : channels_(track.channels), sample_rate_(track.sample_rate), limits_(limits), sink_(&sink) {}

    // The declared frames x channels, when they lie within the limits and are plausible for
    // the encoded size, become the sink's expected frames (and are reserved at once in a
    // buffer of its own), sparing the growth copies.
    void reserve_declared(const TrackInfo& track, std::uint64_t encoded_bytes);
    std::expected<void, CodecError> append_decoded_packet(const DecodedBlock& block);
    // Rate 44100 and 2 channels stand in for what neither the track nor a packet told; the sink
    // is started with them when no packet started it.
    std::expected<StreamedAudio, CodecError> finish_stream();
    // The buffer of its own; only for a state made without a sink.
    std::expected<pcm_core::AudioBuffer, CodecError> finish() &&;

    std::uint64_t frames() const noexcept { return frames_; }
    std::size_t sample_capacity() const noexcept { return own_ ? own_->capacity() : 0; }

private:
    std::expected<void, CodecError> start_sink(std::uint32_t rate, std::uint64_t channels);

    std::optional<std::uint64_t> channels_;
    std::optional<std::uint32_t> sample_rate_;
    std::uint64_t frames_ = 0;
    std::uint64_t samples_ = 0;
    DecodeLimits limits_;
    std::unique_ptr<BufferSink> own_;
    DecodeSink* sink_ = nullptr;
    bool started_ = false;
    std::optional<std::uint64_t> expected_frames_;
    std::optional<std::uint64_t> declared_frames_;
    std::vector<float> block_;  // one packet converted, reused
};

}  // namespace codec_core::audio::decode
