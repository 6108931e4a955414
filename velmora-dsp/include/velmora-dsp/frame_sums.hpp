#pragma once

#include <cstddef>

namespace velmora_dsp {

// out[k] = the sum of x[k * hop + i]^2 for i = 0 .. length - 1, added in that order into a float
// starting at 0, for k = 0 .. count - 1: the same value as the plain loop per frame. Eight
// frames are summed side by side, so that the additions do not wait on one another.
inline void frame_square_sums(const float* x, std::size_t count, std::size_t hop, std::size_t length, float* out) {
    std::size_t k = 0;
    // Eight named sums stay in registers; as an array they would go through memory each step.
    for (; k + 8 <= count; k += 8) {
        const float *f0 = x + k * hop, *f1 = f0 + hop, *f2 = f1 + hop, *f3 = f2 + hop, *f4 = f3 + hop, *f5 = f4 + hop,
                    *f6 = f5 + hop, *f7 = f6 + hop;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, s5 = 0.0f, s6 = 0.0f, s7 = 0.0f;
        for (std::size_t i = 0; i < length; ++i) {
            s0 += f0[i] * f0[i];
            s1 += f1[i] * f1[i];
            s2 += f2[i] * f2[i];
            s3 += f3[i] * f3[i];
            s4 += f4[i] * f4[i];
            s5 += f5[i] * f5[i];
            s6 += f6[i] * f6[i];
            s7 += f7[i] * f7[i];
        }
        out[k] = s0, out[k + 1] = s1, out[k + 2] = s2, out[k + 3] = s3;
        out[k + 4] = s4, out[k + 5] = s5, out[k + 6] = s6, out[k + 7] = s7;
    }
    for (; k < count; ++k) {
        const float* frame = x + k * hop;
        float sum = 0.0f;
        for (std::size_t i = 0; i < length; ++i) sum += frame[i] * frame[i];
        out[k] = sum;
    }
}

}  // namespace velmora_dsp
