/*
 * Decodes, checks, trims and rewrites UTF-8 text. Reading goes through decode_at, which takes one
 * code point at a time and turns an invalid byte into U+FFFD while moving on by one byte, so loops
 * always advance and bad input never stops them. Functions that change text by character decode
 * it, work on code points and encode again with append_utf8, which makes their output valid UTF-8;
 * the ASCII case functions and replace_all work on bytes directly.
 */
#include "base-core/unicode_text.hpp"

#include <algorithm>
#include <cstdint>

namespace base_core::text {
namespace {

constexpr char32_t replacement = 0xFFFD;

struct Decoded {
    char32_t code;
    std::size_t length;  // bytes consumed; 1 for an invalid byte
};

// Needs i to be inside the text. The first byte gives the length and the top bits of the code, and
// each following byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
Decoded decode_at(std::string_view text, std::size_t i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = 0;
    char32_t code = 0;
    // The smallest code that needs this length; anything below it is an overlong form, such as C0
    // 80 for zero.
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, code = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, code = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, code = b0 & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte without a start, or F8 and above, which start nothing.
        return {replacement, 1};
    }
    // A sequence cut off by the end of the text is invalid, and this test keeps the loop from
    // reading past it.
    if (i + length > text.size()) return {replacement, 1};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {replacement, 1};
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {replacement, 1};
    return {code, length};
}

// Start of the code point that ends just before `end`, or end - 1 for a stray byte.
std::size_t start_before(std::string_view text, std::size_t end) noexcept {
    std::size_t start = end - 1;
    // A code point takes at most four bytes, so the search back need go no further. The caller
    // must pass an end above zero.
    const std::size_t lowest = end >= 4 ? end - 4 : 0;
    while (start > lowest && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const Decoded d = decode_at(text, start);
    // The decoded character must end exactly at the given end; otherwise the last byte is stray
    // and counts alone.
    return d.code != replacement && start + d.length == end ? start : end - 1;
}

}  // namespace

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decode_at(text, begin);
        // An invalid byte decodes to U+FFFD, which is not white space, so trimming stops there and
        // keeps it.
        if (!is_white_space(d.code)) break;
        begin += d.length;
    }
    std::size_t end = text.size();
    // Stopping at begin makes text of white space alone give an empty view.
    while (end > begin) {
        const std::size_t start = start_before(text, end);
        if (!is_white_space(decode_at(text, start).code)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::vector<char32_t> decode_utf8(std::string_view text) {
    std::vector<char32_t> out;
    // Each code point takes at least one byte, so the vector never has to grow.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_at(text, i);
        out.push_back(d.code);
        i += d.length;
    }
    return out;
}

bool is_valid_utf8(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_at(text, i);
        if (d.code == replacement && d.length == 1) return false;  // a genuine U+FFFD spans 3 bytes
        i += d.length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    // Each invalid byte grows to the three bytes of U+FFFD, so the text may outgrow this reserve;
    // the string then enlarges itself.
    out.reserve(text.size() + 8);
    for (const char32_t c : decode_utf8(text)) append_utf8(out, c);
    return out;
}

// Expects a code point up to U+10FFFF that is not a surrogate, as decode_at gives; nothing is
// checked here.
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

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes of multi-byte characters lie above this range, so they stay intact.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    // Lowering ASCII letters never changes the length, so different sizes cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : decode_utf8(text)) {
        // Each control character becomes its own space, so "\r\n" leaves two.
        const bool breaks = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
        append_utf8(out, breaks ? U' ' : c);
    }
    return out;
}

bool is_bidi_control(char32_t c) noexcept {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF;
}

std::string shown_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Line breaks become spaces first, then direction controls are dropped without a trace.
    for (const char32_t c : decode_utf8(one_line(text)))
        if (!is_bidi_control(c)) append_utf8(out, c);
    return out;
}

std::string elide_middle(std::string_view text, std::size_t longest, std::size_t head, std::size_t tail) {
    const std::vector<char32_t> points = decode_utf8(text);
    std::string out;
    // Lengths are counted in code points, not bytes.
    if (points.size() <= longest) {
        for (const char32_t c : points) append_utf8(out, c);
        return out;
    }
    head = std::min(head, points.size());
    // The tail gets only what the head leaves, so no character shows twice. With longest 8, head 3
    // and tail 2, "abcdefghij" becomes "abc…ij".
    tail = std::min(tail, points.size() - head);
    for (std::size_t i = 0; i < head; ++i) append_utf8(out, points[i]);
    out += "…";
    for (std::size_t i = points.size() - tail; i < points.size(); ++i) append_utf8(out, points[i]);
    return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // An empty search text matches everywhere, so the loop would never end.
    if (from.empty()) return text;
    // The search resumes after the inserted text, so replacing "a" with "aa" ends instead of
    // matching its own output.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace base_core::text
