#include "velmora-dsp/preprocessing/finite.hpp"

#include <cmath>

namespace velmora_dsp::preprocessing {

std::vector<float> finite_copy(std::span<const float> samples) {
    std::vector<float> out(samples.begin(), samples.end());
    for (float& x : out) {
        if (!std::isfinite(x)) x = 0.0f;
    }
    return out;
}

}  // namespace velmora_dsp::preprocessing
