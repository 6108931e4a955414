#pragma once

#include <string>
#include <string_view>

namespace murrel_quindle::state {

// What number fields parse: Unicode white space removed, U+2212 as '-', ',' as '.'.
std::string strip_whitespace(std::string_view text);

}  // namespace murrel_quindle::state
