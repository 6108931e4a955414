#pragma once

#include <cstddef>

namespace bpm_core::detail {

// Interleaved frames to their mono downmix, exactly as downmix_to_mono sums them: the channels
// of a frame added in order into a float starting at 0, over the channel count. `out` may be
// `in` itself (frame i writes nothing that frame i + 1 reads).
inline void downmix_frames(const float* in, std::size_t frames, std::size_t channels, float* out) noexcept {
    if (channels == 2) {
        for (std::size_t i = 0; i < frames; ++i) {
            float sum = 0.0f;
            sum += in[2 * i];
            sum += in[2 * i + 1];
            out[i] = sum / 2.0f;
        }
        return;
    }
    const float divisor = static_cast<float>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) sum += in[i * channels + c];
        out[i] = sum / divisor;
    }
}

}  // namespace bpm_core::detail
