#pragma once

#include <algorithm>
#include <cmath>

// Peak and mean-square meters per side, decaying with one coefficient.
namespace strip_core::meters {

struct StereoMeters {
    float peak_left = 0.0f;
    float peak_right = 0.0f;
    float mean_square_left = 0.0f;
    float mean_square_right = 0.0f;
    friend bool operator==(const StereoMeters&, const StereoMeters&) = default;
};

// exp(-1 / (0.3 s x rate)): meters fall back over about 300 ms.
inline float meter_decay_for(float sample_rate) { return std::exp(-1.0f / (0.3f * sample_rate)); }

// A non-finite sample reads as silence, so a meter never sticks.
inline void update_meters(StereoMeters& m, float decay, float left, float right) {
    const float l = std::isfinite(left) ? left : 0.0f;
    const float r = std::isfinite(right) ? right : 0.0f;
    m.peak_left = std::max(std::fabs(l), m.peak_left * decay);
    m.peak_right = std::max(std::fabs(r), m.peak_right * decay);
    m.mean_square_left = l * l * (1.0f - decay) + m.mean_square_left * decay;
    m.mean_square_right = r * r * (1.0f - decay) + m.mean_square_right * decay;
}

}  // namespace strip_core::meters

namespace strip_core {
using meters::StereoMeters;
}  // namespace strip_core
