/*
 * Bounds sample rates for both strips and brings the shared non-finite fallback into their
 * namespace.
 */
#pragma once

#include <algorithm>
#include <cmath>

#include "fx-core/finite.hpp"

namespace strip_core {

inline float strip_rate(float sample_rate) {
    return std::isfinite(sample_rate) ? std::clamp(sample_rate, 8000.0f, 384000.0f) : 48000.0f;
}

using fx_core::finite_or;

}  // namespace strip_core
