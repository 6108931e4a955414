#pragma once

#include <filesystem>

namespace onnx_core::paths {

// Equality by path components: repeated separators, a trailing separator and "." steps
// after the first component do not count ("a/b/" equals "a/b", "a//./b" equals "a/b").
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the path names an existing regular file (links followed); errors count as no.
bool names_regular_file(const std::filesystem::path& path) noexcept;

}  // namespace onnx_core::paths
