#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engrave_core::text {

// Characters of a UTF-8 text; a malformed sequence reads as U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);
bool is_unicode_space(char32_t c);
// Removes Unicode white space at both ends.
std::string_view trim_space(std::string_view text);

}  // namespace engrave_core::text
