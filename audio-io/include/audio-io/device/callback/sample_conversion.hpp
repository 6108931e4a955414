#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace audio_io::device::callback {

// Renderer output as the device type: clamped to [-1, 1], non-finite as 0, integers truncated
// toward zero, unsigned types offset binary around their mid value.
template <class T>
T silence_of() noexcept {
    if constexpr (std::is_floating_point_v<T>) {
        return T{0};
    } else if constexpr (std::is_unsigned_v<T>) {
        return static_cast<T>(T{1} << (sizeof(T) * 8 - 1));
    } else {
        return T{0};
    }
}

inline float clamp_output(float v) noexcept { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

namespace detail {
// v in [-1, 1] scaled by 2^(bits-1) in single precision, saturating at the type's limits.
template <class S>
S scale_signed(float v) noexcept {
    constexpr float full = static_cast<float>(std::numeric_limits<S>::max()) + 1.0f;  // 2^(bits-1), exact
    const float p = v * full;
    if constexpr (sizeof(S) <= 2) {
        const long wide = static_cast<long>(p);
        return static_cast<S>(std::clamp<long>(wide, std::numeric_limits<S>::min(), std::numeric_limits<S>::max()));
    } else {
        if (p >= full) return std::numeric_limits<S>::max();
        if (p <= -full) return std::numeric_limits<S>::min();
        return static_cast<S>(p);
    }
}
}  // namespace detail

template <class T>
T convert_sample(float v) noexcept {
    v = clamp_output(v);
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else if constexpr (std::is_same_v<T, double>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_signed_v<T>) {
        return detail::scale_signed<T>(v);
    } else {
        using S = std::make_signed_t<T>;
        return static_cast<T>(static_cast<T>(detail::scale_signed<S>(v)) ^ silence_of<T>());
    }
}

}  // namespace audio_io::device::callback

namespace audio_io {
using device::callback::convert_sample;
using device::callback::silence_of;
}  // namespace audio_io
