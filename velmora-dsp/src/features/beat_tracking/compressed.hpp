#pragma once

#include <cmath>

#include "features/positive_part.hpp"

namespace velmora_dsp::features::beat_tracking {

// The log-compressed magnitude whose rises the strength and accent curves sum: one definition,
// so that one curve may read the values the other computed for the same frame.
inline float compressed_magnitude(float magnitude) { return std::log1p(100.0f * positive_part(magnitude)); }

}  // namespace velmora_dsp::features::beat_tracking
