#pragma once

#include <string>
#include <string_view>

namespace murrel_model_codec {

// A failed step below the tool's operations; `detail` says which, for tests and debugging.
struct Fault {
    std::string detail;
};

enum class CodecOperation { pack, restore };  // verify reports as restore

// A failed operation. The tool prints only message(); the detail is never shown.
struct CodecError {
    CodecOperation operation = CodecOperation::restore;
    std::string detail;

    std::string_view message() const noexcept {
        return operation == CodecOperation::pack ? "The model could not be packed."
                                                 : "The packed model could not be verified and restored.";
    }
};

}  // namespace murrel_model_codec
