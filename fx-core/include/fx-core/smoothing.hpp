#pragma once

#include <cmath>

// One-pole parameter followers: every running effect glides toward new settings so that
// changes while playing do not click.
namespace fx_core::smoothing {

// 1 - exp(-1 / samples): the per-sample step of a one-pole lag with that time constant; a
// time constant of at most 2^-23 samples (or an undefined one) jumps at once.
inline float one_pole_coefficient(float samples) noexcept {
    if (!(samples > 1.1920929e-7f)) return 1.0f;
    return 1.0f - std::exp(-1.0f / samples);
}

struct Follower {
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
    friend bool operator==(const Follower&, const Follower&) = default;
};

inline Follower settled_follower(float value, float coefficient) noexcept { return {value, value, coefficient}; }

// Single-precision rounding stalls a one-pole glide some ulps short of its target (1.1e-5
// below 1 for an 8 ms step at 48 kHz), so a step that no longer moves the value also snaps.

// One step; the result snaps to the target once within 1e-6 of it.
inline float advance(Follower& f) noexcept {
    const float before = f.current;
    f.current += (f.target - f.current) * f.coefficient;
    if (std::fabs(f.target - f.current) <= 1e-6f || f.current == before) f.current = f.target;
    return f.current;
}

// `steps` steps at once; snaps once within max(|target|, 1) * 1e-6. Returns whether the
// current value moved.
inline bool advance_steps(Follower& f, float steps) noexcept {
    const float before = f.current;
    f.current = f.target + (f.current - f.target) * std::pow(1.0f - f.coefficient, steps);
    if (std::fabs(f.current - f.target) <= std::fmax(std::fabs(f.target), 1.0f) * 1e-6f || f.current == before)
        f.current = f.target;
    return f.current != before;
}

}  // namespace fx_core::smoothing
