#pragma once

#include <cstddef>

namespace velmora_dsp::features {

// out[i] = std::log1p(x[i]) for i < n, to the bit with the system's single-precision log1p
// (the classic reduction to s = f / (2 + f) and a degree-7 polynomial in s^2), four at a time:
// the per-bin log-compression calls it tens of millions of times on a long song. Lanes off the
// polynomial's straight paths (below 2^-29, NaN, infinite, negative, an exact power of two after
// reduction) are left to the library. `out` may be `x`.
void log1p_each(const float* x, std::size_t n, float* out);

}  // namespace velmora_dsp::features
