#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace onnx_core::detail {

// A file descriptor closed on every way out.
class ReadFile {
public:
    static std::expected<ReadFile, std::error_code> open(const std::filesystem::path& path);
    ReadFile(ReadFile&& other) noexcept;
    ReadFile& operator=(ReadFile&&) = delete;
    ~ReadFile();

    // Bytes read into the buffer (0 at the end), retrying interrupted reads.
    std::expected<std::size_t, std::error_code> read(std::byte* into, std::size_t size);

private:
    explicit ReadFile(int fd) noexcept : fd_(fd) {}
    int fd_ = -1;
};

std::expected<std::vector<std::byte>, std::error_code> read_whole_file(const std::filesystem::path& path);

}  // namespace onnx_core::detail
