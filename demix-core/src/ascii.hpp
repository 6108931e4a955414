#pragma once

#include <string>
#include <string_view>

namespace demix_core::separation::detail {

// Only A to Z change.
inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace demix_core::separation::detail
