#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrel_quindle_engine::domain::note {

// The number of an id "note-<decimal>"; none for any other text or a number past u64.
std::optional<std::uint64_t> parse_note_id(std::string_view id) noexcept;

// Fold step over ids: the larger of the running value and the id's number.
std::uint64_t max_note_id(std::uint64_t running, std::string_view id) noexcept;

// Raises the counter and names the new id. The counter never wraps: at its maximum no id is
// left that could differ from every id numbered up to it, so the result is none and the
// counter stays.
std::optional<std::string> next_note_id(std::uint64_t& counter);

}  // namespace murrel_quindle_engine::domain::note
