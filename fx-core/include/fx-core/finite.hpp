#pragma once

#include <algorithm>
#include <cmath>

// Settings are sanitised, never rejected: a non-finite value takes its default, then the range.
namespace fx_core {

inline float finite_or(float value, float fallback) noexcept { return std::isfinite(value) ? value : fallback; }

inline float finite_or_zero(float value) noexcept { return std::isfinite(value) ? value : 0.0f; }

inline float clamp_finite(float value, float fallback, float lo, float hi) noexcept {
    return std::clamp(finite_or(value, fallback), lo, hi);
}

}  // namespace fx_core
