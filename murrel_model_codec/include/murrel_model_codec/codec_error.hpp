#pragma once

#include <string>
#include <string_view>

namespace murrel_model_codec {

// A failed step below the tool's operations; `detail` says which, for tests and debugging.
struct Fault {
    std::string detail;
};

enum class CodecOperation { pack, restore };  // verify reports as restore

// A failed operation: the tool's fixed sentence, then on the same line why (the detail, in
// plain words), so that a script's log says what to fix.
struct CodecError {
    CodecOperation operation = CodecOperation::restore;
    std::string detail;

    std::string_view message() const noexcept {
        return operation == CodecOperation::pack ? "The model could not be packed."
                                                 : "The packed model could not be verified and restored.";
    }
    // "The model could not be packed. Cannot open m.onnx: No such file or directory."
    std::string line() const {
        std::string text(message());
        if (detail.empty()) return text;
        std::string cause = detail;
        if (cause[0] >= 'a' && cause[0] <= 'z') cause[0] = static_cast<char>(cause[0] - 'a' + 'A');
        if (cause.back() != '.') cause += '.';
        for (char& c : cause)
            if (c == '\n' || c == '\r') c = ' ';  // one line, whatever a path holds
        return text + " " + cause;
    }
};

}  // namespace murrel_model_codec
