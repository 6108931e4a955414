#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace murrel_quindle_engine::infra::decode {

// Half away from zero; negative or undefined values give 0, values past the range the maximum.
inline std::uint64_t saturating_round_u64(double x) noexcept {
    const double r = std::round(x);
    if (!(r > 0.0)) return 0;
    if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

// Seconds of a buffer, a rate of 0 read as 1.
inline double buffer_seconds(std::uint64_t frames, std::uint32_t rate) noexcept {
    return static_cast<double>(frames) / static_cast<double>(rate == 0 ? 1u : rate);
}

}  // namespace murrel_quindle_engine::infra::decode
