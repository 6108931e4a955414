#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "demix-core/separation/error.hpp"
#include "demix-core/separation/progress.hpp"

namespace demix_core::separation {

// Checks the model file's SHA-256 against the expected digest (ASCII case ignored). A file
// that passed once is not hashed again while its canonical path, modification time, size
// and expected digest stay the same.
std::expected<void, SeparationError> verify_model_file(const std::filesystem::path& model_path,
                                                       std::string_view expected_sha256,
                                                       const SeparationOptions& options);

// Binds the runtime library found in the folders around the model file.
std::expected<void, SeparationError> find_runtime_near_model(const std::filesystem::path& model_path);

}  // namespace demix_core::separation
