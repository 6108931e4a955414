#pragma once

#include <cstddef>
#include <cstring>

// Dot products of one input window with two neighbouring sinc rows. Each sum runs in eight
// lanes (tap i goes to lane i mod 8) that are added in a fixed order at the end. The narrow
// form keeps the lanes as two groups of four for SSE2, the wide form as one group of eight
// for AVX: both do the same operations per lane, so they give identical results.
//
// The helpers are inline and internal, so the note that 32-byte vector arguments have no
// fixed ABI without AVX does not concern them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace resample_core::engine::kernel {

using Quad = float __attribute__((vector_size(16)));
using Oct = float __attribute__((vector_size(32)));

template <class V>
[[gnu::always_inline]] inline V load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Eight lanes of one sum.
template <bool Wide>
struct Acc;

template <>
struct Acc<false> {
    Quad lo = {}, hi = {};
    [[gnu::always_inline]] void add(const float* x, const float* c) {
        lo += load<Quad>(x) * load<Quad>(c);
        hi += load<Quad>(x + 4) * load<Quad>(c + 4);
    }
    [[gnu::always_inline]] float sum() const {
        return ((lo[0] + lo[1]) + (lo[2] + lo[3])) + ((hi[0] + hi[1]) + (hi[2] + hi[3]));
    }
};

template <>
struct Acc<true> {
    Oct v = {};
    [[gnu::always_inline]] void add(const float* x, const float* c) { v += load<Oct>(x) * load<Oct>(c); }
    [[gnu::always_inline]] float sum() const {
        return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
    }
};

// a = x . ra, b = x . rb over n taps (n a multiple of 8).
template <bool Wide>
[[gnu::always_inline]] inline void dot_rows(const float* x, const float* ra, const float* rb, std::size_t n, float& a,
                                            float& b) {
    Acc<Wide> sa, sb;
    for (std::size_t i = 0; i < n; i += 8) {
        sa.add(x + i, ra + i);
        sb.add(x + i, rb + i);
    }
    a = sa.sum();
    b = sb.sum();
}

// The same for two channels at once, sharing the coefficient loads.
template <bool Wide>
[[gnu::always_inline]] inline void dot_rows_pair(const float* x0, const float* x1, const float* ra, const float* rb,
                                                 std::size_t n, float& a0, float& b0, float& a1, float& b1) {
    Acc<Wide> sa0, sb0, sa1, sb1;
    for (std::size_t i = 0; i < n; i += 8) {
        sa0.add(x0 + i, ra + i);
        sb0.add(x0 + i, rb + i);
        sa1.add(x1 + i, ra + i);
        sb1.add(x1 + i, rb + i);
    }
    a0 = sa0.sum();
    b0 = sb0.sum();
    a1 = sa1.sum();
    b1 = sb1.sum();
}

}  // namespace resample_core::engine::kernel

#pragma GCC diagnostic pop
