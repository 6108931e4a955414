/*
 * Turns numbers into decimal text: floating point through std::to_chars, which gives the fewest
 * digits that read back as the same value, and 128-bit integers by repeated division.
 */
#include "base-core/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace base_core::text {
namespace {

template <typename T>
std::string shortest(T value, Notation notation) {
    // Fixed notation of a double can need ~330 characters (DBL_MAX, denormals).
    std::array<char, 400> buf;
    // Without a format, to_chars picks the shorter of plain and exponent notation.
    const auto result = notation == Notation::fixed
                            ? std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed)
                            : std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), result.ptr);
}

}  // namespace

std::string float_text(float value, Notation notation) { return shortest(value, notation); }
std::string double_text(double value, Notation notation) { return shortest(value, notation); }

std::string u128_text(unsigned __int128 value) {
    std::string digits;
    // Digits come out lowest first and are reversed below; testing after the first pass makes zero
    // give "0".
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

}  // namespace base_core::text
