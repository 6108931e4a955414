/*
 * Renders the error as text, from code_ for Io and from text_ otherwise.
 */
#include "onnx-core/model_runtime_error.hpp"

namespace onnx_core::identity {

std::string ModelRuntimeError::message() const {
    if (kind_ == Kind::Io) return "model runtime io error: " + code_.message();
    return "model runtime unavailable: " + text_;
}

}  // namespace onnx_core::identity
