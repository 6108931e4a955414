#include "murrel-quindle-engine/domain/note/millis.hpp"

#include <cmath>
#include <limits>

namespace murrel_quindle_engine::domain::note {

namespace {
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
}

std::uint64_t round_to_u64(double value) noexcept {
    if (!(value > 0.0)) return 0;  // negative, zero and NaN
    const double rounded = std::round(value);
    // 2^64 is the first double past the range.
    if (rounded >= 18446744073709551616.0) return u64_max;
    return static_cast<std::uint64_t>(rounded);
}

std::uint64_t seconds_to_ms(double seconds) noexcept { return round_to_u64(seconds * 1000.0); }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept { return a > u64_max - b ? u64_max : a + b; }

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) noexcept { return a > b ? a - b : 0; }

std::uint64_t saturating_offset(std::uint64_t value, std::int64_t delta) noexcept {
    if (delta >= 0) return saturating_add(value, static_cast<std::uint64_t>(delta));
    // Magnitude of a negative i64 without overflow at its minimum.
    return saturating_sub(value, static_cast<std::uint64_t>(-(delta + 1)) + 1);
}

}  // namespace murrel_quindle_engine::domain::note
