#pragma once

#include <bit>
#include <cstdint>

namespace murrel_quindle_engine {

// IEEE total order of floats: -NaN < -inf < … < -0 < +0 < … < +inf < +NaN.
// Comparisons built on it are strict weak orders even when a NaN slips in.
inline int total_order(float a, float b) noexcept {
    const auto key = [](float x) {
        const auto bits = std::bit_cast<std::int32_t>(x);
        return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
    };
    const std::int32_t ka = key(a), kb = key(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

}  // namespace murrel_quindle_engine
