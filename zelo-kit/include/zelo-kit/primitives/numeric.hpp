#pragma once

#include <functional>
#include <string>
#include <string_view>

// Display text of a numeric control value.
namespace zelo_kit::primitives {

using NumberFormatter = std::function<std::string(double)>;

// A formatter, when given, decides the whole text. Otherwise: "+" for values above 0.0005
// when show_plus is set, the value with exactly `precision` decimals (at most 65535), and
// " unit" when the unit is not empty.
std::string format_number_text(double value, unsigned precision, std::string_view unit, bool show_plus,
                               const NumberFormatter& formatter = {});

}  // namespace zelo_kit::primitives
