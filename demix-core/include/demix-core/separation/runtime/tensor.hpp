#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "demix-core/separation/error.hpp"
#include "demix-core/separation/progress.hpp"
#include "pcm-core/audio_buffer.hpp"

namespace demix_core::separation::runtime {

// Copies left.size() frames of the stereo input from the start frame into the two lists,
// zeros past its end; the token is polled every 16384 frames.
std::expected<void, SeparationError> fill_segment(std::span<float> left, std::span<float> right,
                                                  const pcm_core::AudioBuffer& input, std::uint64_t start,
                                                  const SeparationOptions& options);

}  // namespace demix_core::separation::runtime
