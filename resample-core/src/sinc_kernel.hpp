#pragma once

#include <cstddef>
#include <cstring>

// Dot products of one input window with two neighbouring sinc rows, eight lanes wide. The
// lane split and the final sum order are fixed, so every build gives the same result.
// The helpers are inline and internal, so the note that 32-byte vector arguments have no
// fixed ABI without AVX does not concern them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace resample_core::engine::kernel {

using Lanes = float __attribute__((vector_size(32)));

inline Lanes load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline float lane_sum(Lanes v) { return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])); }

// a = x . ra, b = x . rb over n taps (n a multiple of 8).
inline void dot_rows(const float* x, const float* ra, const float* rb, std::size_t n, float& a, float& b) {
    Lanes sa = {}, sb = {};
    for (std::size_t i = 0; i < n; i += 8) {
        const Lanes xv = load(x + i);
        sa += xv * load(ra + i);
        sb += xv * load(rb + i);
    }
    a = lane_sum(sa);
    b = lane_sum(sb);
}

// The same for two channels at once, sharing the coefficient loads; per channel the
// arithmetic is exactly that of dot_rows.
inline void dot_rows_pair(const float* x0, const float* x1, const float* ra, const float* rb, std::size_t n,
                          float& a0, float& b0, float& a1, float& b1) {
    Lanes sa0 = {}, sb0 = {}, sa1 = {}, sb1 = {};
    for (std::size_t i = 0; i < n; i += 8) {
        const Lanes ca = load(ra + i), cb = load(rb + i);
        const Lanes v0 = load(x0 + i), v1 = load(x1 + i);
        sa0 += v0 * ca;
        sb0 += v0 * cb;
        sa1 += v1 * ca;
        sb1 += v1 * cb;
    }
    a0 = lane_sum(sa0);
    b0 = lane_sum(sb0);
    a1 = lane_sum(sa1);
    b1 = lane_sum(sb1);
}

}  // namespace resample_core::engine::kernel

#pragma GCC diagnostic pop
