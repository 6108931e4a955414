/*
 * Compares paths part by part and tests for regular files without throwing. Empty parts and a "."
 * after the first part are dropped, so a//b/./c/ equals a/b/c; ".." is kept and links are not
 * resolved.
 */
#include "onnx-core/path_components.hpp"

#include <vector>

namespace onnx_core::paths {

namespace {
std::vector<std::filesystem::path> components(const std::filesystem::path& p) {
    std::vector<std::filesystem::path> out;
    for (const auto& part : p) {
        if (part.empty()) continue;
        if (part == "." && !out.empty()) continue;
        out.push_back(part);
    }
    return out;
}
}  // namespace

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
    return components(a) == components(b);
}

bool names_regular_file(const std::filesystem::path& path) noexcept {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace onnx_core::paths
