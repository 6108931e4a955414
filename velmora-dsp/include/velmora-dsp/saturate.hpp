#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora_dsp {

// Float to unsigned 64-bit by truncation toward zero: negative or NaN gives 0, values beyond the
// range give its maximum.
inline std::uint64_t saturating_u64(float value) noexcept {
    if (!(value > 0.0f)) return 0;
    if (value >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

}  // namespace velmora_dsp
