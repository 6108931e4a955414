#include "murrel-quindle/state/number_text.hpp"

#include "base-core/unicode_text.hpp"

namespace murrel_quindle::state {

std::string strip_whitespace(std::string_view text) {
    using namespace base_core::text;
    std::string out;
    // Walk code points but copy invalid bytes through untouched.
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t len = 1;
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (lead >= 0xF0) len = 4;
        else if (lead >= 0xE0) len = 3;
        else if (lead >= 0xC0) len = 2;
        // At the end of the text substr gives a shorter piece, so a cut-off sequence fails the
        // UTF-8 check and its bytes are copied one by one.
        const std::string_view piece = text.substr(at, len);
        const std::vector<char32_t> cps = is_valid_utf8(piece) ? decode_utf8(piece) : std::vector<char32_t>{};
        if (cps.size() != 1) {
            out += text[at];
            ++at;
            continue;
        }
        at += piece.size();
        const char32_t c = cps[0];
        if (is_white_space(c)) continue;
        if (c == U'\u2212') out += '-';
        else if (c == ',') out += '.';
        else out += piece;
    }
    return out;
}

}  // namespace murrel_quindle::state
