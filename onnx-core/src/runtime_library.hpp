#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "onnx-core/runtime.hpp"

namespace onnx_core::runtime::detail {

struct LoadOutcome {
    BoundRuntime runtime;
    // False when the library was already in the process before this call.
    bool created = false;
};

// Loads the library, takes the header's API version and creates the process environment
// with a silent logger. Errors are the loader's or the runtime's own text.
std::expected<LoadOutcome, std::string> load_runtime_library(const std::filesystem::path& path);

// Publishes the runtime for bound_runtime(); called once, by the latch.
void publish_bound_runtime(const BoundRuntime& runtime) noexcept;

}  // namespace onnx_core::runtime::detail
