#include "features/log_each.hpp"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velmora_dsp::features {

namespace {

#if defined(__x86_64__)

// The library's table: for the i-th of 16 subintervals of [0x3f330000, 2 x 0x3f330000), 1/c
// and log(c) for a c near its centre.
struct Entry {
    double invc, logc;
};
constexpr Entry table[16] = {
    {0x1.661ec79f8f3bep+0, -0x1.57bf7808caadep-2}, {0x1.571ed4aaf883dp+0, -0x1.2bef0a7c06ddbp-2},
    {0x1.49539f0f010b0p+0, -0x1.01eae7f513a67p-2}, {0x1.3c995b0b80385p+0, -0x1.b31d8a68224e9p-3},
    {0x1.30d190c8864a5p+0, -0x1.6574f0ac07758p-3}, {0x1.25e227b0b8ea0p+0, -0x1.1aa2bc79c8100p-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.a4e76ce8c0e5ep-4}, {0x1.12358f08ae5bap+0, -0x1.1973c5a611cccp-4},
    {0x1.0953f419900a7p+0, -0x1.252f438e10c1ep-5}, {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.aa5aa5df25984p-5},  {0x1.ca4b31f026aa0p-1, 0x1.c5e53aa362eb4p-4},
    {0x1.b2036576afce6p-1, 0x1.526e57720db08p-3},  {0x1.9c2d163a1aa2dp-1, 0x1.bc2860d224770p-3},
    {0x1.886e6037841edp-1, 0x1.1058bc8a07ee1p-2},  {0x1.767dcf5534862p-1, 0x1.4043057b6ee09p-2},
};
constexpr double ln2 = 0x1.62e42fefa39efp-1;
constexpr double a0 = -0x1.00ea348b88334p-2, a1 = 0x1.5575b0be00b6ap-2, a2 = -0x1.ffffef20a4123p-2;

// x = 2^k z with z in [0x3f330000, 2 x 0x3f330000); log x = log1p(z/c - 1) + log c + k ln 2.
// Each lane takes the library's operations in its order, fused where it fuses them.
__attribute__((target("avx2,fma"))) void log_four_fused(const float* x, float* out) {
    const __m128 v = _mm_loadu_ps(x);
    const __m128i ix = _mm_castps_si128(v);
    const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(0x3f330000));
    const __m128i i = _mm_and_si128(_mm_srli_epi32(tmp, 19), _mm_set1_epi32(15));
    const __m128i k = _mm_srai_epi32(tmp, 23);
    const __m128i iz = _mm_sub_epi32(ix, _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000u))));
    const __m128i at = _mm_slli_epi32(i, 1);  // two doubles an entry
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d invc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), &table[0].invc, at, all, 8);
    const __m256d logc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), &table[0].logc, at, all, 8);
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(iz));
    const __m256d r = _mm256_fmadd_pd(z, invc, _mm256_set1_pd(-1.0));
    const __m256d y0 = _mm256_fmadd_pd(_mm256_cvtepi32_pd(k), _mm256_set1_pd(ln2), logc);
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(a1), _mm256_set1_pd(a2));
    y = _mm256_fmadd_pd(r2, _mm256_set1_pd(a0), y);
    y = _mm256_fmadd_pd(r2, y, _mm256_add_pd(r, y0));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(y));
    // Below the normal range, infinite, NaN or negative: the library's special cases.
    const __m128i off = _mm_sub_epi32(ix, _mm_set1_epi32(0x00800000));
    const __m128i special = _mm_cmpgt_epi32(_mm_xor_si128(off, _mm_set1_epi32(static_cast<int>(0x80000000u))),
                                            _mm_set1_epi32(static_cast<int>(0x7effffffu ^ 0x80000000u)));
    const int others = _mm_movemask_ps(_mm_castsi128_ps(special));
    if (others != 0) {
        float in[4];  // out may be x itself
        _mm_storeu_ps(in, v);
        for (int j = 0; j < 4; ++j)
            if (others & (1 << j)) out[j] = std::log(in[j]);
    }
}

// The processors on which the library itself takes its fused version.
bool fused_library() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

#endif

}  // namespace

void log_each(const float* x, std::size_t n, float* out) {
    std::size_t i = 0;
#if defined(__x86_64__)
    if (fused_library()) {
        for (; i + 4 <= n; i += 4) log_four_fused(x + i, out + i);
    }
#endif
    for (; i < n; ++i) out[i] = std::log(x[i]);
}

}  // namespace velmora_dsp::features
