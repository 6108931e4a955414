#pragma once

#include <cstddef>

namespace velmora_dsp::features {

// out[i] = std::log(x[i]) for i < n, to the bit with the system's single-precision log (a
// 16-entry table of 1/c and log c, and a cubic in z/c - 1 in double precision, with fused
// multiply-adds on the processors the library gives them to), four at a time on those
// processors; elsewhere, and for inputs below the normal range, non-finite or negative, the
// library's own. `out` may be `x`.
void log_each(const float* x, std::size_t n, float* out);

}  // namespace velmora_dsp::features
