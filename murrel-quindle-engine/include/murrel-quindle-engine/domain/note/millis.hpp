#pragma once

#include <cstdint>

namespace murrel_quindle_engine::domain::note {

// Shortest length of a note made or moved by an edit.
inline constexpr std::uint64_t min_note_ms = 25;

// Round half away from zero into u64: negative and NaN give 0, values past the range saturate.
std::uint64_t round_to_u64(double value) noexcept;
// Seconds to whole milliseconds by the same rule.
std::uint64_t seconds_to_ms(double seconds) noexcept;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept;
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) noexcept;  // 0 below zero
std::uint64_t saturating_offset(std::uint64_t value, std::int64_t delta) noexcept;

}  // namespace murrel_quindle_engine::domain::note
