/*
 * Replaces NaN and infinite samples with zero, either in place or in a copy that leaves the
 * caller's samples alone.
 */
#include "velmora-dsp/preprocessing/finite.hpp"

#include <cmath>

namespace velmora_dsp::preprocessing {

void make_finite(std::vector<float>& samples) {
    for (float& x : samples) {
        if (!std::isfinite(x)) x = 0.0f;
    }
}

std::vector<float> finite_copy(std::span<const float> samples) {
    std::vector<float> out(samples.begin(), samples.end());
    make_finite(out);
    return out;
}

}  // namespace velmora_dsp::preprocessing
