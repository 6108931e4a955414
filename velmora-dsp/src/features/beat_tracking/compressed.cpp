/*
 * Stores each magnitude's positive part times 100 in the output first, then applies log1p to that
 * buffer in place.
 */
#include "features/beat_tracking/compressed.hpp"

#include "features/log1p_each.hpp"

namespace velmora_dsp::features::beat_tracking {

void compressed_magnitudes(const float* magnitudes, std::size_t n, float* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = 100.0f * positive_part(magnitudes[i]);
    log1p_each(out, n, out);
}

}  // namespace velmora_dsp::features::beat_tracking
