#pragma once

#include <string>
#include <system_error>

namespace onnx_core::identity {

// The error of the runtime binding and of the session loader.
class ModelRuntimeError {
public:
    enum class Kind { Unavailable, Io };

    static ModelRuntimeError unavailable(std::string text) { return ModelRuntimeError(Kind::Unavailable, std::move(text), {}); }
    static ModelRuntimeError io(std::error_code code) { return ModelRuntimeError(Kind::Io, {}, code); }

    Kind kind() const noexcept { return kind_; }
    // The one-line text of the Unavailable case.
    const std::string& text() const noexcept { return text_; }
    std::error_code code() const noexcept { return code_; }
    // "model runtime unavailable: <text>" or "model runtime io error: <error>".
    std::string message() const;

private:
    ModelRuntimeError(Kind kind, std::string text, std::error_code code)
        : kind_(kind), text_(std::move(text)), code_(code) {}
    Kind kind_;
    std::string text_;
    std::error_code code_;
};

}  // namespace onnx_core::identity
