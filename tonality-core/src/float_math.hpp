#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Float helpers with the semantics the analysis relies on: NaN-ignoring min and max,
// clamp that passes NaN through, IEEE total order, saturating float-to-integer casts.
namespace tonality_core::detail {

inline constexpr float epsilon = 1.1920929e-7f;

// The larger of two values; a NaN operand yields the other one.
inline float fmax(float a, float b) noexcept {
    if (a != a) return b;
    if (b != b) return a;
    return a < b ? b : a;
}

inline float fmin(float a, float b) noexcept {
    if (a != a) return b;
    if (b != b) return a;
    return b < a ? b : a;
}

// NaN stays NaN; never undefined for odd bounds.
inline float clamp(float v, float lo, float hi) noexcept {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// Integer key whose order is the IEEE total order of the floats (-NaN < -inf < ... < -0 < +0 < ... < +NaN).
inline std::int32_t total_key(float v) noexcept {
    const auto i = std::bit_cast<std::int32_t>(v);
    return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}

inline float from_total_key(std::int32_t key) noexcept {
    return std::bit_cast<float>(key ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 31) >> 1));
}

inline bool total_less(float a, float b) noexcept { return total_key(a) < total_key(b); }

// Negative and NaN give 0, values past the range the largest index.
inline std::uint64_t to_index(float v) noexcept {
    if (!(v > 0.0f)) return 0;
    if (v >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

inline std::int32_t to_i32(float v) noexcept {
    if (v != v) return 0;
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

inline std::uint8_t pitch_class(std::int64_t v) noexcept { return static_cast<std::uint8_t>(((v % 12) + 12) % 12); }

// Largest value of a range, at least 0, NaN values passed over.
template <typename Range>
float largest_nonnegative(const Range& values) noexcept {
    float w = 0.0f;
    for (float v : values) w = fmax(w, v);
    return w;
}

// Fractional MIDI pitch of a frequency, shifted down by a tuning offset in cents.
inline float midi_pitch(float hz, float tuning_cents) noexcept {
    return 69.0f + 12.0f * std::log2(hz / 440.0f) - tuning_cents / 100.0f;
}

}  // namespace tonality_core::detail
