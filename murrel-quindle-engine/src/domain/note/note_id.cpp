/*
 * Reads and makes note ids, which are a fixed prefix and a decimal number. A caller finds the
 * largest number in use and hands it to next_note_id as the counter, so new ids follow the old
 * ones.
 */
#include "murrel-quindle-engine/domain/note/note_id.hpp"

#include <algorithm>
#include <limits>

namespace murrel_quindle_engine::domain::note {

namespace {
constexpr std::string_view prefix = "note-";
}

std::optional<std::uint64_t> parse_note_id(std::string_view id) noexcept {
    if (!id.starts_with(prefix)) return std::nullopt;
    std::string_view digits = id.substr(prefix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as the product could already wrap: value * 10 + digit fits
        // exactly when value is at most (max - digit) / 10.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t max_note_id(std::uint64_t running, std::string_view id) noexcept {
    const auto number = parse_note_id(id);
    return number ? std::max(running, *number) : running;
}

std::optional<std::string> next_note_id(std::uint64_t& counter) {
    // One more step would wrap to 0 and hand out old numbers again.
    if (counter == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    ++counter;
    return std::string(prefix) + std::to_string(counter);
}

}  // namespace murrel_quindle_engine::domain::note
