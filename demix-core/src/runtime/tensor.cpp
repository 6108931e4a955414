/*
 * Copies one stretch of stereo input into separate left and right spans, reading planar or
 * interleaved samples and writing silence past the end of the input.
 */
#include "demix-core/separation/runtime/tensor.hpp"

#include <algorithm>

namespace demix_core::separation::runtime {

namespace {
constexpr std::uint64_t poll_interval = 16384;
}

std::expected<void, SeparationError> fill_segment(std::span<float> left, std::span<float> right,
                                                  const pcm_core::AudioBuffer& input, std::uint64_t start,
                                                  const SeparationOptions& options) {
    const std::uint64_t frames = input.samples.size() / 2;
    const std::size_t length = std::min(left.size(), right.size());
    const float* samples = input.samples.data();
    for (std::size_t i = 0; i < length; ++i) {
        if (i % poll_interval == 0 && separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
        const std::uint64_t f = start + i;
        // The second test catches start + i wrapping past the 64-bit limit, which would otherwise
        // read from the beginning again.
        if (f >= frames || f < start) {
            left[i] = 0.0f;
            right[i] = 0.0f;
        } else if (input.planar) {
            left[i] = samples[f];
            // Planar input holds the left channel first: with 100 frames, frame 3 is at 3 and 103,
            // while interleaved input has it at 6 and 7.
            right[i] = samples[frames + f];
        } else {
            left[i] = samples[2 * f];
            right[i] = samples[2 * f + 1];
        }
    }
    return {};
}

}  // namespace demix_core::separation::runtime
