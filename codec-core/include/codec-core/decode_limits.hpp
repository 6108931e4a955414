#pragma once

#include <cstdint>
#include <expected>
#include <limits>

#include "codec-core/codec_error.hpp"

namespace codec_core::audio::decode {

// Bounds on what one decode may produce. Frames and samples are checked in total and per packet.
struct DecodeLimits {
    std::uint64_t max_encoded_bytes = 0;
    std::uint64_t max_channels = 0;
    std::uint64_t max_duration_secs = 0;  // becomes a frame limit of rate x seconds
    std::uint64_t max_frames = 0;
    std::uint64_t max_samples = 0;  // frames x channels
    std::uint32_t min_sample_rate = 0;
    std::uint32_t max_sample_rate = 0;
};

inline constexpr DecodeLimits UNLIMITED_DECODE_LIMITS{
    .max_encoded_bytes = std::numeric_limits<std::uint64_t>::max(),
    .max_channels = std::numeric_limits<std::uint64_t>::max(),
    .max_duration_secs = std::numeric_limits<std::uint64_t>::max(),
    .max_frames = std::numeric_limits<std::uint64_t>::max(),
    .max_samples = std::numeric_limits<std::uint64_t>::max(),
    .min_sample_rate = 1,
    .max_sample_rate = std::numeric_limits<std::uint32_t>::max(),
};

std::expected<void, CodecError> validate_decode_limits(const DecodeLimits& limits);

}  // namespace codec_core::audio::decode
