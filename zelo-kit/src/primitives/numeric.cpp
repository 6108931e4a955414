/*
 * Formats a number for display, leaving everything to the caller's formatter if one is set.
 */
#include "zelo-kit/primitives/numeric.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zelo_kit::primitives {

std::string format_number_text(double value, unsigned precision, std::string_view unit, bool show_plus,
                               const NumberFormatter& formatter) {
    if (formatter) return formatter(value);
    // Tiny positive values get no plus: 0.0004 at three decimals reads 0.000.
    std::string out = show_plus && value > 0.0005 ? "+" : "";
    // Fixed notation of the exact binary value, correctly rounded; room for 309 integer digits.
    const int digits = static_cast<int>(std::min(precision, 65535u));
    // The 330 spare characters also hold sign and point, so to_chars cannot run out of room.
    std::string buf(static_cast<std::size_t>(digits) + 330, '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, digits);
    out.append(buf.data(), res.ptr);
    if (!unit.empty()) {
        out += ' ';
        out += unit;
    }
    return out;
}

}  // namespace zelo_kit::primitives
