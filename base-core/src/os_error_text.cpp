/*
 * Words system error numbers and file paths for messages. Errors come either as the system's text
 * with its number or as a short plain phrase, with the system's text as fallback. Paths go through
 * printable_text, which escapes what could break or disguise a line, and quoted_path then adds the
 * quotes on top of that.
 */
#include "base-core/os_error_text.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base-core/unicode_text.hpp"

namespace base_core::file {

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::string plain_os_error(int error_number) {
    // Several numbers share a phrase where the reader would see the same problem; the rest fall
    // through to the system's own text.
    switch (error_number) {
        case ENOSPC: return "the disk is full";
        case EDQUOT: return "the disk quota is used up";
        case EROFS: return "the folder is read-only";
        case EACCES:
        case EPERM: return "permission denied";
        case ENOENT: return "the file or folder does not exist";
        case ENOTDIR: return "a folder in the path is a file";
        case EISDIR: return "it is a folder";
        case ENAMETOOLONG: return "the name is too long";
        case EIO: return "the disk reported an input/output error";
        case EMFILE:
        case ENFILE: return "too many files are open";
        case ENOMEM: return "not enough memory";
        case EFBIG: return "the file is too large for this disk";
        case EXDEV: return "the file is on another disk";
        case ELOOP: return "too many symbolic links";
        case ETXTBSY:
        case EBUSY: return "the file is in use";
        // A name a FAT or NTFS disk refuses (":", "?", "*", "|" and the like).
        case EINVAL: return "the disk does not accept this name";
        // A USB disk or card pulled out while it was open.
        case ENODEV:
        case ENXIO: return "the disk is no longer connected";
        // A network or FUSE mount whose server went away.
        case ENOTCONN:
        case ESTALE:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ECONNRESET:
        case ECONNABORTED: return "the network folder cannot be reached";
        default: break;
    }
    std::string text = std::strerror(error_number);
    // Lowers the first letter to match the phrases above, unless a second capital suggests an
    // abbreviation: "Invalid argument" changes, a text starting with "RPC" does not.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

std::string printable_path(const std::filesystem::path& path) { return printable_text(path.native()); }

std::string printable_text(std::string_view raw) {
    std::string out;
    // Decoding turns invalid bytes into U+FFFD, so the result is valid UTF-8 whatever bytes the
    // name holds.
    for (const char32_t c : text::decode_utf8(raw)) {
        switch (c) {
            // Doubled so that a backslash followed by n in a name stays distinct from an escaped
            // line break.
            case U'\\': out += "\\\\"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\t': out += "\\t"; continue;
            case U'\0': out += "\\0"; continue;
            default: break;
        }
        // Bidi controls too: shown, they would turn the rest of the message around.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || text::is_bidi_control(c)) {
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
        // Only the quote is escaped here, as backslashes are already doubled. Going byte by byte
        // is fine: in UTF-8 a quote byte is never part of a longer character.
        if (c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace base_core::file
