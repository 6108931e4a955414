#pragma once

namespace velmora_dsp::features {

// max(x, 0) as std::fmax(x, 0.0f) gives it for every value arithmetic can produce (a signalling
// NaN cannot come from arithmetic), without the library call in a per-bin loop.
inline float positive_part(float x) { return x > 0.0f ? x : 0.0f; }

}  // namespace velmora_dsp::features
