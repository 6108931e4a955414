#pragma once

#include <cstddef>

namespace velmora_dsp {

// out[k] = the sum of x[k * hop + i]^2 for i = 0 .. length - 1, added in that order into a float
// starting at 0, for k = 0 .. count - 1: the same value as the plain loop per frame. Eight
// frames are summed side by side, so that the additions do not wait on one another.
inline void frame_square_sums(const float* x, std::size_t count, std::size_t hop, std::size_t length, float* out) {
    constexpr std::size_t lanes = 8;
    std::size_t k = 0;
    for (; k + lanes <= count; k += lanes) {
        const float* base = x + k * hop;
        float s[lanes] = {};
        for (std::size_t i = 0; i < length; ++i) {
            for (std::size_t j = 0; j < lanes; ++j) {
                const float v = base[j * hop + i];
                s[j] += v * v;
            }
        }
        for (std::size_t j = 0; j < lanes; ++j) out[k + j] = s[j];
    }
    for (; k < count; ++k) {
        const float* frame = x + k * hop;
        float sum = 0.0f;
        for (std::size_t i = 0; i < length; ++i) sum += frame[i] * frame[i];
        out[k] = sum;
    }
}

}  // namespace velmora_dsp
