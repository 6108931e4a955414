#pragma once

#include <string>

namespace base_core::text {

enum class Notation {
    shortest,  // shortest round-trip text; may use an exponent ("1e+20")
    fixed,     // shortest round-trip digits, never an exponent ("100000000000000000000")
};

// Shortest decimal text that reads back to the same value ("0.1", "nan", "-inf").
std::string float_text(float value, Notation notation = Notation::shortest);
std::string double_text(double value, Notation notation = Notation::shortest);

// Decimal digits of a 128-bit unsigned integer.
std::string u128_text(unsigned __int128 value);

}  // namespace base_core::text
