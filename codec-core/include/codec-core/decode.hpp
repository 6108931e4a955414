#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codec-core/byte_source.hpp"

#include "codec-core/codec_error.hpp"
#include "codec-core/decode_limits.hpp"
#include "pcm-core/audio_buffer.hpp"

// Audio files, or encoded audio held in memory, to one interleaved f32 buffer: Mono for one
// channel, Stereo for two, Multi for more. Nothing partial is returned on failure.
namespace codec_core::audio::decode {

std::expected<pcm_core::AudioBuffer, CodecError> decode_audio_file(const std::string& path,
                                                                   const DecodeLimits& limits);
// The caller's bytes are copied once and never modified.
std::expected<pcm_core::AudioBuffer, CodecError> decode_audio_snapshot(std::span<const std::byte> bytes,
                                                                       const DecodeLimits& limits);

// Looks over one long decode: asked between packets whether to stop, told how far into the
// encoded input it has come.
struct DecodeWatch {
    std::function<bool()> stop_requested;
    std::function<void(std::uint64_t consumed_bytes, std::uint64_t total_bytes)> progress;
};

// The failure text of a decode its watch stopped.
inline constexpr std::string_view decode_stopped_text = "audio decoding was stopped";
// The file's container read, but none of its streams is audio (a video without sound).
inline constexpr std::string_view no_audio_stream_text = "No default track: the file holds no audio stream";
// A file whose header reads but whose body yields not one frame.
inline constexpr std::string_view no_audio_decoded_text = "no audio could be decoded";

struct DecodedAudio {
    pcm_core::AudioBuffer audio;
    // The frame count the container declares (a header, not a guess from the bit rate).
    std::optional<std::uint64_t> declared_frames;
    // How far a whole file may fall short of that declaration: the samples the container told
    // the decoder to drop (the codec's priming and padding) and, for a lossy codec, one frame.
    std::uint64_t codec_slack_frames = 0;
};

// The format of a decode handed over block by block, told before the first block.
struct StreamFormat {
    std::uint32_t sample_rate = 0;
    std::uint64_t channels = 0;
    // The frames the track declares when they lie within the limits and are plausible for the
    // encoded size: room worth reserving, not a promise.
    std::optional<std::uint64_t> expected_frames;
    // The frames the track declares, as it declares them (unchecked): what a caller would have
    // to hold should the declaration be true.
    std::optional<std::uint64_t> declared_frames;
};

// Takes the samples of a decode as they come, instead of one whole buffer.
class DecodeSink {
public:
    virtual ~DecodeSink() = default;
    // Once, before the first block; for a stream without samples, at its end, with the rate and
    // channel count that stand in (see decode_audio_file).
    virtual std::expected<void, CodecError> start(const StreamFormat& format) = 0;
    // One decoded packet: whole interleaved frames, the same floats the whole-buffer decode
    // holds there. An error ends the decode with that error.
    virtual std::expected<void, CodecError> take(std::span<const float> interleaved) = 0;
};

// What a decode handed to a sink reports at its end.
struct StreamedAudio {
    std::uint32_t sample_rate = 0;
    std::uint64_t channels = 0;
    std::uint64_t frames = 0;  // handed to the sink
    std::optional<std::uint64_t> declared_frames;  // as in DecodedAudio
    std::uint64_t codec_slack_frames = 0;          // as in DecodedAudio
};

// The whole-buffer decodes below with the samples handed to `sink` instead; same limits, checks,
// errors and watch. A failure can come after blocks were handed over: the sink must drop them.
std::expected<StreamedAudio, CodecError> decode_audio_file_to(const std::string& path, const DecodeLimits& limits,
                                                              const DecodeWatch& watch, DecodeSink& sink);
std::expected<StreamedAudio, CodecError> decode_audio_source_to(source::ByteSource& source, const DecodeLimits& limits,
                                                                const DecodeWatch& watch, DecodeSink& sink);

std::expected<DecodedAudio, CodecError> decode_audio_file_watched(const std::string& path, const DecodeLimits& limits,
                                                                  const DecodeWatch& watch);
// Decodes straight from the source, reading it front to back with as few seeks as the format
// allows; nothing of it is copied whole.
std::expected<DecodedAudio, CodecError> decode_audio_source(source::ByteSource& source, const DecodeLimits& limits,
                                                            const DecodeWatch& watch);

}  // namespace codec_core::audio::decode
