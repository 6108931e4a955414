#pragma once

#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engrave-core/pdf/object.hpp"

namespace engrave_core::pdf {

using Operand = std::variant<float, Name, String>;

struct Operation {
    std::string op;
    std::vector<Operand> operands;
};

// One operation per line: operands, then the operator.
std::expected<std::string, PdfError> encode_content(std::span<const Operation> operations);

}  // namespace engrave_core::pdf
