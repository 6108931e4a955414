#pragma once

#include <algorithm>
#include <cmath>

namespace strip_core {

inline float strip_rate(float sample_rate) {
    return std::isfinite(sample_rate) ? std::clamp(sample_rate, 8000.0f, 384000.0f) : 48000.0f;
}

inline float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace strip_core
