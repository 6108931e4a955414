#pragma once

#include <onnxruntime_c_api.h>

#include <string>

namespace onnx_core::runtime {

// The runtime this process is bound to: its API table (the header's version) and the
// process-wide environment, which has a silent logger. Valid until the process ends.
struct BoundRuntime {
    const OrtApi* api = nullptr;
    OrtEnv* env = nullptr;
    void* library = nullptr;
};

// Null until a bind has succeeded.
const BoundRuntime* bound_runtime() noexcept;

// The runtime's version text, or empty when nothing is bound.
std::string bound_runtime_version();

// Message of a failed status, which is released.
std::string take_status_message(const OrtApi* api, OrtStatus* status);

}  // namespace onnx_core::runtime
