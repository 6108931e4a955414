#pragma once

#include <cmath>
#include <cstddef>

#include "features/positive_part.hpp"

namespace velmora_dsp::features::beat_tracking {

// The log-compressed magnitude whose rises the strength and accent curves sum: one definition,
// so that one curve may read the values the other computed for the same frame.
inline float compressed_magnitude(float magnitude) { return std::log1p(100.0f * positive_part(magnitude)); }

// out[i] = compressed_magnitude(magnitudes[i]) for i < n, four at a time; `out` may be `magnitudes`.
void compressed_magnitudes(const float* magnitudes, std::size_t n, float* out);

}  // namespace velmora_dsp::features::beat_tracking
