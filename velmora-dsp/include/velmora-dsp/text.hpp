#pragma once

#include <string>

namespace velmora_dsp::text {

// Plain decimal text of a float as the messages show it: shortest round-trip digits without an
// exponent ("0.8", "40", "-0"), "NaN", "inf", "-inf".
std::string plain(float value);

// Fixed notation with the given number of decimals ("120.0", "0.25").
std::string fixed(float value, int decimals);

}  // namespace velmora_dsp::text
