/*
 * Reads files through POSIX descriptors and hands back errno values as error codes, with
 * read_whole_file looping over ReadFile until the end of the file.
 */
#include "file_read.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace onnx_core::detail {

std::expected<ReadFile, std::error_code> ReadFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    return ReadFile(fd);
}

// The source is left with -1, so only one of the two destructors closes the descriptor.
ReadFile::ReadFile(ReadFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ReadFile::~ReadFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, std::error_code> ReadFile::read(std::byte* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_, into, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(std::error_code(errno, std::generic_category()));
    }
}

std::expected<std::vector<std::byte>, std::error_code> read_whole_file(const std::filesystem::path& path) {
    auto file = ReadFile::open(path);
    if (!file) return std::unexpected(file.error());
    std::vector<std::byte> out;
    constexpr std::size_t block = 65536;
    for (;;) {
        const std::size_t used = out.size();
        // Grows by a full block, then cuts back to what arrived. With full reads, 70000 bytes give
        // sizes 65536 and 70000, and a last read of 0 ends the loop.
        out.resize(used + block);
        auto got = file->read(out.data() + used, block);
        if (!got) return std::unexpected(got.error());
        out.resize(used + *got);
        if (*got == 0) return out;
    }
}

}  // namespace onnx_core::detail
