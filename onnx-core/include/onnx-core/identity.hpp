#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "onnx-core/model_runtime_error.hpp"

namespace onnx_core::identity {

// Canonical path, lowercase SHA-256 and nonzero size of one ONNX Runtime library file.
class ExactRuntimeIdentity {
public:
    static std::expected<ExactRuntimeIdentity, ModelRuntimeError> make(std::filesystem::path path, std::string sha256,
                                                                       std::uint64_t size_bytes);

    const std::filesystem::path& path() const noexcept { return path_; }
    const std::string& sha256() const noexcept { return sha256_; }
    std::uint64_t size_bytes() const noexcept { return size_bytes_; }

    friend bool operator==(const ExactRuntimeIdentity& a, const ExactRuntimeIdentity& b);

private:
    ExactRuntimeIdentity(std::filesystem::path path, std::string sha256, std::uint64_t size_bytes)
        : path_(std::move(path)), sha256_(std::move(sha256)), size_bytes_(size_bytes) {}
    std::filesystem::path path_;
    std::string sha256_;
    std::uint64_t size_bytes_;
};

struct RuntimeSearch {
    std::vector<std::filesystem::path> search_dirs;
    std::optional<std::filesystem::path> explicit_library;
};

RuntimeSearch push_unique_dir(RuntimeSearch search, std::filesystem::path dir);

// The library files looked for in one folder, in order. The runtime ships as
// "libonnxruntime.so" (also as the soname "libonnxruntime.so.1"); "linux-x64/" is the
// platform subfolder of a multi-platform layout.
std::vector<std::filesystem::path> runtime_candidates(const std::filesystem::path& dir);

// For the model path and each ancestor up to the root: "Frameworks", "models/onnxruntime"
// and "onnxruntime" beneath it, each listed once.
RuntimeSearch runtime_search_near_model(const std::filesystem::path& model_path);

std::expected<std::filesystem::path, ModelRuntimeError> locate_onnx_runtime(const RuntimeSearch& search);
std::expected<std::string, std::error_code> file_sha256_hex(const std::filesystem::path& path);
std::expected<ExactRuntimeIdentity, ModelRuntimeError> observe_runtime_identity(const std::filesystem::path& path);
std::expected<void, ModelRuntimeError> verify_runtime_identity(const ExactRuntimeIdentity& identity);

// Binds the process to this library; the only operation that loads it. The first attempt
// latches the process to the library's path for good.
std::expected<void, ModelRuntimeError> bind_exact_onnx_runtime(const ExactRuntimeIdentity& identity);

// locate, observe and bind; returns the located path as found.
std::expected<std::filesystem::path, ModelRuntimeError> bind_searched_onnx_runtime(const RuntimeSearch& search);

// How many times this process has handed a library to the loader (for diagnostics).
std::uint64_t runtime_load_attempts();

}  // namespace onnx_core::identity
