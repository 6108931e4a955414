#include "base-core/os_error_text.hpp"

#include <cstdio>
#include <cstring>

#include "base-core/unicode_text.hpp"

namespace base_core::file {

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::string printable_path(const std::filesystem::path& path) { return printable_text(path.native()); }

std::string printable_text(std::string_view raw) {
    std::string out;
    for (const char32_t c : text::decode_utf8(raw)) {
        switch (c) {
            case U'\\': out += "\\\\"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\t': out += "\\t"; continue;
            case U'\0': out += "\\0"; continue;
            default: break;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
            out += escaped;
            continue;
        }
        text::append_utf8(out, c);
    }
    return out;
}

std::string quoted_path(const std::filesystem::path& path) {
    std::string out = "\"";
    for (const char c : printable_path(path)) {
        if (c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace base_core::file
