#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace velmora_dsp::features {

// max(x, 0) as std::fmax(x, 0.0f) gives it for every value arithmetic can produce (a signalling
// NaN cannot come from arithmetic), without the library call in a per-bin loop. MAXSS returns its
// second operand unless the first is greater, which is this value for every x (NaN and -0 give
// +0), and takes no branch: the signs of spectral rises are random, so a branch mispredicts.
inline float positive_part(float x) {
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(x), _mm_setzero_ps()));
#else
    return x > 0.0f ? x : 0.0f;
#endif
}

}  // namespace velmora_dsp::features
