#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

#include "codec-core/byte_source.hpp"
#include "codec-core/decode.hpp"
#include "codec-core/decode_limits.hpp"
#include "murrel-quindle-engine/infra/decode/audio.hpp"
#include "pcm-core/audio_buffer.hpp"

namespace murrel_quindle_engine::infra::decode {

// Bounds for audio that comes inside a project file or is named by one: a stranger's file
// must not be able to make the decoder produce more than a long song's worth of samples.
inline constexpr codec_core::audio::decode::DecodeLimits project_audio_limits{
    .max_encoded_bytes = 1'073'741'824,
    .max_channels = 8,
    .max_duration_secs = max_song_seconds,
    .max_frames = max_song_seconds * 192'000,
    .max_samples = song_sample_budget,
    .min_sample_rate = lowest_song_rate,
    .max_sample_rate = 768'000,
};

// "Failed to decode embedded audio: " and the decoder's text on failure.
std::expected<pcm_core::AudioBuffer, std::string> decode_embedded_audio(std::span<const std::byte> bytes);

// The same, read from the source as the decoder goes instead of from bytes held whole; past
// `memory_budget` bytes of samples it fails with over_memory_budget_text alone.
std::expected<pcm_core::AudioBuffer, std::string> decode_embedded_source(
    codec_core::audio::decode::source::ByteSource& source, const codec_core::audio::decode::DecodeWatch& watch,
    std::uint64_t memory_budget = UINT64_MAX);

// The source file a legacy project names, decoded only when it is a regular file. The failure
// text says why the project opens without audio, or is over_memory_budget_text alone.
std::expected<pcm_core::AudioBuffer, std::string> decode_legacy_source_audio(
    const std::string& path, const codec_core::audio::decode::DecodeWatch& watch = {},
    std::uint64_t memory_budget = UINT64_MAX);

// The bytes of float samples a decode of this audio would hold if its declared length were
// true, read from its header and first packet only; 0 when it declares no length. The failure
// is the decoder's text when not even that much can be read.
std::expected<std::uint64_t, std::string> declared_decoded_bytes(codec_core::audio::decode::source::ByteSource& source);
std::expected<std::uint64_t, std::string> declared_decoded_bytes(const std::string& path);

}  // namespace murrel_quindle_engine::infra::decode
