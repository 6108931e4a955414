/*
 * Makes plain ASCII file names out of free text, with one dash for each character that is not an
 * ASCII letter, a digit or an underscore.
 */
#include "murrel-quindle/state/flows/file_names.hpp"

#include "base-core/unicode_text.hpp"

namespace murrel_quindle::state::flows {

std::string file_name_slug(std::string_view text) {
    std::string out;
    for (char32_t c : base_core::text::decode_utf8(text)) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        out += keep ? char(c) : '-';
    }
    return out;
}

std::string safe_file_stem(std::string_view session_name) {
    std::string slug = file_name_slug(session_name);
    const std::size_t first = slug.find_first_not_of('-');
    // Empty text, or text with nothing to keep, ends here.
    if (first == std::string::npos) return "murrel-session";
    const std::size_t last = slug.find_last_not_of('-');
    // " My Song!" becomes "-My-Song-", and positions 1 to 7 give "My-Song".
    return slug.substr(first, last - first + 1);
}

}  // namespace murrel_quindle::state::flows
