/*
 * Turns drawing operations into PDF content-stream text, leaving number, name and string syntax to
 * the shared token functions. The first bad operator or number ends the encoding with an error, so
 * no partial stream is returned.
 */
#include "engrave-core/pdf/content.hpp"

namespace engrave_core::pdf {

namespace {

// Operators are written unescaped, so a space or slash inside one would split it into further
// tokens.
bool valid_operator(std::string_view op) {
    if (op.empty()) return false;
    for (const char c : op) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '*' || c == '\'' || c == '"' ||
                        (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::expected<std::string, PdfError> encode_content(std::span<const Operation> operations) {
    std::string out;
    out.reserve(operations.size() * 24);
    for (const Operation& operation : operations) {
        if (!valid_operator(operation.op)) {
            return std::unexpected(PdfError{"invalid content operator '" + operation.op + "'"});
        }
        for (const Operand& operand : operation.operands) {
            if (const float* f = std::get_if<float>(&operand)) {
                auto t = number_token(*f);
                if (!t) return std::unexpected(PdfError{t.error().message + " (operator " + operation.op + ")"});
                out += *t;
            } else if (const Name* n = std::get_if<Name>(&operand)) {
                out += name_token(n->value);
            } else {
                // String is the only alternative left; a new Operand type needs its own branch, or
                // std::get throws here.
                out += string_token(std::get<String>(operand));
            }
            out.push_back(' ');
        }
        out += operation.op;
        out.push_back('\n');
    }
    return out;
}

}  // namespace engrave_core::pdf
