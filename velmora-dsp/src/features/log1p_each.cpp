/*
 * Computes log1p over an array, four values at a time with SSE2 and one at a time for the
 * remainder or where SSE2 is absent. A block runs the same polynomial on all four lanes without
 * branching, stores the result, then overwrites the lanes the polynomial does not cover with
 * std::log1p. Each block reads its four inputs before it writes, so the output may be the input
 * array itself, but not a shifted overlap of it.
 */
#include "features/log1p_each.hpp"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora_dsp::features {

namespace {

#if defined(__SSE2__)

// A bitwise blend, so each mask lane must be all ones or all zeros, as the comparisons produce.
__m128 select(__m128i mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(_mm_castsi128_ps(mask), yes), _mm_andnot_ps(_mm_castsi128_ps(mask), no));
}

__m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Every operation is the scalar one's, in its order, on each lane; the branches become masks.
void log1p_four(const float* x, float* out) {
    const __m128 v = _mm_loadu_ps(x);
    const __m128i hx = _mm_castps_si128(v);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i tiny = _mm_cmplt_epi32(hx, _mm_set1_epi32(0x31000000));  // also every negative
    // Signed comparison: this catches +infinity and NaNs with a clear sign bit; NaNs with the sign
    // bit set already fall under tiny.
    const __m128i not_finite = _mm_cmpgt_epi32(hx, _mm_set1_epi32(0x7f7fffff));
    const __m128i near = _mm_cmplt_epi32(hx, _mm_set1_epi32(0x3ed413d7));  // below sqrt(2) - 1: f = x
    const __m128i huge = _mm_cmpgt_epi32(hx, _mm_set1_epi32(0x59ffffff));  // 1 + x would round to x

    // x = 2^k (1 + f) from u = 1 + x, with c the rounding error of 1 + x over u.
    const __m128 u1 = _mm_add_ps(v, one);
    const __m128i hu1 = _mm_castps_si128(u1);
    const __m128i k1 = _mm_sub_epi32(_mm_srai_epi32(hu1, 23), _mm_set1_epi32(127));
    // The larger term is subtracted from first: once u1 reaches 2 that is x, otherwise 1. This
    // recovers what rounding lost in 1 + x.
    const __m128 c1 = select(_mm_cmpgt_epi32(k1, _mm_setzero_si128()), _mm_sub_ps(one, _mm_sub_ps(u1, v)),
                             _mm_sub_ps(v, _mm_sub_ps(u1, one)));
    const __m128 c = _mm_andnot_ps(_mm_castsi128_ps(huge), _mm_div_ps(c1, u1));
    __m128i hu = select(huge, hx, hu1);
    __m128i k = _mm_sub_epi32(_mm_srai_epi32(hu, 23), _mm_set1_epi32(127));
    hu = _mm_and_si128(hu, _mm_set1_epi32(0x007fffff));
    // Above sqrt(2) the mantissa is halved and k raised.
    const __m128i upper = _mm_cmpgt_epi32(hu, _mm_set1_epi32(0x3504f6));
    // A true mask is -1, so subtracting it adds 1 to k. For x = 2, u = 3 = 2 x 1.5; 1.5 is above
    // sqrt(2), so k becomes 2, u becomes 0.75 and f = -0.25.
    k = _mm_andnot_si128(near, _mm_sub_epi32(k, upper));
    const __m128i u_bits = _mm_or_si128(hu, select(upper, _mm_set1_epi32(0x3f000000), _mm_set1_epi32(0x3f800000)));
    // Zero when u is a power of two or, because of the shift, up to three units in the last place
    // below one; such lanes go to the library.
    const __m128i hu_left = select(upper, _mm_srai_epi32(_mm_sub_epi32(_mm_set1_epi32(0x00800000), hu), 2), hu);
    const __m128 f = select(near, v, _mm_sub_ps(_mm_castsi128_ps(u_bits), one));
    const __m128i exact = _mm_andnot_si128(near, _mm_cmpeq_epi32(hu_left, _mm_setzero_si128()));

    const __m128 hfsq = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), f), f);
    const __m128 s = _mm_div_ps(f, _mm_add_ps(_mm_set1_ps(2.0f), f));
    const __m128 z = _mm_mul_ps(s, s);
    constexpr float lp[] = {1.4798198640e-01f, 1.5313838422e-01f, 1.8183572590e-01f, 2.2222198546e-01f,
                            2.8571429849e-01f, 4.0000000596e-01f, 6.6666668653e-01f};
    __m128 r = _mm_mul_ps(_mm_set1_ps(lp[0]), z);
    // Horner's scheme, highest power first; the last step also multiplies by z, so r has no
    // constant term.
    for (int i = 1; i < 7; ++i) r = _mm_mul_ps(_mm_add_ps(r, _mm_set1_ps(lp[i])), z);
    const __m128 t = _mm_mul_ps(_mm_add_ps(r, hfsq), s);
    const __m128 without_k = _mm_sub_ps(f, _mm_sub_ps(hfsq, t));
    const __m128 kf = _mm_cvtepi32_ps(k);
    const __m128 low = _mm_add_ps(_mm_mul_ps(kf, _mm_set1_ps(9.0580006145e-06f)), c);  // ln 2, low part
    const __m128 with_k =
        _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(6.9313812256e-01f), kf), _mm_sub_ps(_mm_sub_ps(hfsq, _mm_add_ps(t, low)), f));
    // Near lanes have k forced to 0 and take the form that ignores c.
    _mm_storeu_ps(out, select(_mm_cmpeq_epi32(k, _mm_setzero_si128()), without_k, with_k));

    const int others = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_or_si128(tiny, not_finite), exact)));
    if (others != 0) {
        float in[4];  // out may be x itself
        _mm_storeu_ps(in, v);
        for (int i = 0; i < 4; ++i)
            if (others & (1 << i)) out[i] = std::log1p(in[i]);
    }
}

#endif

}  // namespace

void log1p_each(const float* x, std::size_t n, float* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) log1p_four(x + i, out + i);
#endif
    // At most three values are left here after the SSE2 loop; without it this handles the whole
    // array.
    for (; i < n; ++i) out[i] = std::log1p(x[i]);
}

}  // namespace velmora_dsp::features
