/*
 * Turns UTF-8 bytes into code points and back, and trims Unicode white space from both ends of a
 * text. Decoding reports no error: a byte that starts no valid sequence becomes U+FFFD and reading
 * resumes one byte later. Trimming uses the decoder to measure the character at each end, so it
 * cuts whole characters, and its result is a view into the caller's bytes.
 */
#include "text/utf8.hpp"

namespace engrave_core::text {

std::vector<char32_t> decode_utf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int len = 0;
        char32_t c = 0;
        // The smallest value that needs a sequence of this length. A lower result is an overlong
        // form, such as C0 80, which spells 0 in two bytes.
        char32_t min = 0;
        if ((b0 & 0xE0) == 0xC0) { len = 2; c = b0 & 0x1F; min = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { len = 3; c = b0 & 0x0F; min = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { len = 4; c = b0 & 0x07; min = 0x10000; }
        // A stray continuation byte leaves len at 0, and a sequence cut off by the end of the text
        // fails here, before the loop could read past that end.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (b & 0x3F);
        }
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (ok) {
            out.push_back(c);
            i += static_cast<std::size_t>(len);
        } else {
            // Stepping one byte rather than len keeps a valid character that follows the bad byte.
            // The cut-off pair E4 B8 gives two U+FFFD.
            out.push_back(0xFFFD);
            ++i;
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

namespace {

// Length of the white-space character that starts (or ends) at the given end of the text, or 0.
std::size_t leading_space(std::string_view t) {
    for (std::size_t len = 1; len <= 4 && len <= t.size(); ++len) {
        const auto chars = decode_utf8(t.substr(0, len));
        // For U+3000 (E3 80 80), slices of one and two bytes decode to U+FFFD marks; the third
        // byte completes a single character, so the result is 3.
        if (chars.size() == 1 && chars[0] != 0xFFFD) return is_unicode_space(chars[0]) ? len : 0;
    }
    return 0;
}

std::size_t trailing_space(std::string_view t) {
    for (std::size_t len = 1; len <= 4 && len <= t.size(); ++len) {
        const auto chars = decode_utf8(t.substr(t.size() - len));
        if (chars.size() == 1 && chars[0] != 0xFFFD) return is_unicode_space(chars[0]) ? len : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t len = leading_space(text);
        if (len == 0) break;
        text.remove_prefix(len);
    }
    while (!text.empty()) {
        const std::size_t len = trailing_space(text);
        if (len == 0) break;
        text.remove_suffix(len);
    }
    return text;
}

}  // namespace engrave_core::text
