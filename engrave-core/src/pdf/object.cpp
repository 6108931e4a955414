/*
 * Turns PDF values into the text form used inside a file. write_object dispatches on the kind of
 * value and calls itself for array items and dictionary values, while the token functions handle
 * the escaping and number format of single values. Numbers are the one source of errors, and such
 * an error travels up through all nested containers to the caller.
 */
#include "engrave-core/pdf/object.hpp"

#include <cmath>
#include <cstdio>

#include "base-core/unicode_text.hpp"

namespace engrave_core::pdf {

// Replaces the value in place when the key is present, so keys stay unique and entries are written
// in the order they were first set. Returning the dictionary lets calls be chained.
Dictionary& Dictionary::set(std::string key, Object value) {
    for (auto& [k, v] : entries) {
        if (k == key) {
            v = std::move(value);
            return *this;
        }
    }
    entries.emplace_back(std::move(key), std::move(value));
    return *this;
}

// The result points into this dictionary, so it must not be used after the dictionary is gone; a
// missing key gives null.
const Object* Dictionary::find(std::string_view key) const {
    for (const auto& [k, v] : entries) {
        if (k == key) return &v;
    }
    return nullptr;
}

String text_string(std::string_view utf8) {
    bool ascii = true;
    for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Pure ASCII reads the same in the default PDF text encoding, so it stays a readable literal
    // string.
    if (ascii) return String{std::string(utf8), false};
    // The byte order mark tells readers that the rest is big-endian UTF-16.
    std::string bytes = "\xFE\xFF";
    auto unit = [&](unsigned u) {
        bytes.push_back(static_cast<char>(u >> 8));
        bytes.push_back(static_cast<char>(u & 0xFF));
    };
    for (const char32_t c : base_core::text::decode_utf8(utf8)) {
        if (c >= 0x10000) {
            // Characters above U+FFFF become a surrogate pair: for U+1F600, v is 0xF600, giving
            // D83D and DE00.
            const unsigned v = c - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(c);
        }
    }
    return String{std::move(bytes), true};
}

std::expected<std::string, PdfError> number_token(double value) {
    if (!std::isfinite(value)) return std::unexpected(PdfError{"a PDF number must be finite"});
    // Reals are written in fixed notation: PDF has no exponent form.
    if (std::fabs(value) >= 1e15) return std::unexpected(PdfError{"a PDF number is out of range"});
    char buf[64];
    // Four decimals are kept, so 12.5 prints as "12.5000" and ends as "12.5", while 0.00004 ends
    // as "0".
    std::snprintf(buf, sizeof buf, "%.4f", value);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The point stops the zero stripping above, so "100.0000" becomes "100." and then "100", not
    // "1".
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s.erase(0, 1);  // tiny negatives print as "-0"
    return s;
}

std::string name_token(std::string_view name) {
    static constexpr std::string_view kDelimiters = "()<>[]{}/%#";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "/";
    for (const char ch : name) {
        // The unsigned value keeps the hex table index in range for bytes of 0x80 and above, which
        // may be negative as char.
        const auto c = static_cast<unsigned char>(ch);
        // Bytes outside visible ASCII, delimiters and "#" itself are written as "#" and two hex
        // digits: "A B" becomes "/A#20B".
        if (c < 0x21 || c > 0x7E || kDelimiters.find(ch) != std::string_view::npos) {
            out.push_back('#');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::string string_token(const String& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The hex form needs no escaping, which suits UTF-16 bytes that may hold any value.
    if (s.hex) {
        out.reserve(s.bytes.size() * 2 + 2);
        out.push_back('<');
        for (const char ch : s.bytes) {
            const auto c = static_cast<unsigned char>(ch);
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
        out.push_back('>');
        return out;
    }
    out.reserve(s.bytes.size() + 2);
    out.push_back('(');
    for (const char ch : s.bytes) {
        switch (ch) {
            // Parentheses are escaped even when balanced, so the reader cannot end the string too
            // early.
            case '(': out += "\\("; break;
            case ')': out += "\\)"; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;  // a raw line end would be read back as a plain LF
            case '\n': out += "\\n"; break;
            default: out.push_back(ch);
        }
    }
    out.push_back(')');
    return out;
}

// Appends to out as it goes. After an error, out still holds the part already written, so the
// caller has to discard it, as Document::serialize does.
std::expected<void, PdfError> write_object(const Object& object, std::string& out) {
    struct Visitor {
        std::string& out;
        std::expected<void, PdfError> operator()(const Null&) const { out += "null"; return {}; }
        std::expected<void, PdfError> operator()(bool b) const { out += b ? "true" : "false"; return {}; }
        std::expected<void, PdfError> operator()(std::int64_t i) const { out += std::to_string(i); return {}; }
        std::expected<void, PdfError> operator()(const Real& r) const {
            auto t = number_token(r.value);
            if (!t) return std::unexpected(t.error());
            out += *t;
            return {};
        }
        std::expected<void, PdfError> operator()(const Name& n) const { out += name_token(n.value); return {}; }
        std::expected<void, PdfError> operator()(const String& s) const { out += string_token(s); return {}; }
        std::expected<void, PdfError> operator()(const Reference& r) const {
            out += std::to_string(r.id) + " 0 R";
            return {};
        }
        std::expected<void, PdfError> operator()(const Array& a) const {
            out.push_back('[');
            bool first = true;
            for (const auto& item : a.items) {
                if (!first) out.push_back(' ');
                first = false;
                if (auto r = write_object(item, out); !r) return r;
            }
            out.push_back(']');
            return {};
        }
        std::expected<void, PdfError> operator()(const Dictionary& d) const {
            out += "<<";
            for (const auto& [k, v] : d.entries) {
                out += name_token(k);
                // The space is needed before values such as numbers, which would otherwise run
                // into the key name.
                out.push_back(' ');
                if (auto r = write_object(v, out); !r) return r;
                out.push_back(' ');
            }
            out += ">>";
            return {};
        }
    };
    // std::visit needs a matching overload for every alternative, so a new kind of value will not
    // compile until Visitor can accept it.
    return std::visit(Visitor{out}, object.value);
}

}  // namespace engrave_core::pdf
