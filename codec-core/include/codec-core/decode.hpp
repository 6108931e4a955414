#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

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

}  // namespace codec_core::audio::decode
