#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "onnx-core/identity.hpp"

namespace demix_core::separation {

// The specialist's value is also the row of its stem in the model output; any other value
// asks for the general model, which this back end refuses.
enum class SpecialistStem : std::uint8_t { Drums = 0, Bass = 1 };

struct SeparationRequest {
    std::optional<std::filesystem::path> model_path;
    std::optional<onnx_core::identity::ExactRuntimeIdentity> exact_runtime;
    std::uint8_t specialist = static_cast<std::uint8_t>(SpecialistStem::Bass);
};

SeparationRequest with_model_path(SeparationRequest request, const std::filesystem::path& path);
SeparationRequest with_exact_onnx_runtime(SeparationRequest request, onnx_core::identity::ExactRuntimeIdentity identity);

}  // namespace demix_core::separation
