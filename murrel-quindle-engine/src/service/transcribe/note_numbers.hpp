#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Float-to-byte conversions of the note steps, safe for any float (a NaN gives the low end).
namespace murrel_quindle_engine::service::transcribe {

// round(x) (halves away from zero) clamped to [lo, hi].
inline std::uint8_t round_clamped(float x, std::uint8_t lo, std::uint8_t hi) noexcept {
    if (!(x >= static_cast<float>(lo))) return lo;
    if (x >= static_cast<float>(hi)) return hi;
    return static_cast<std::uint8_t>(std::round(x));
}

inline std::uint8_t midi_byte(float midi) noexcept { return round_clamped(midi, 0, 127); }

// Velocity of an amplitude in [0, 1]: round(a x 127), at least 1.
inline std::uint8_t velocity_of_amplitude(float amplitude) noexcept { return round_clamped(amplitude * 127.0f, 1, 127); }

// A value clamped to [0, 1]; a NaN counts as 0.
inline float unit_clamped(float x) noexcept { return x >= 0.0f ? std::min(x, 1.0f) : 0.0f; }

}  // namespace murrel_quindle_engine::service::transcribe
