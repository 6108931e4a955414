/*
 * Wraps the POSIX descriptor calls so that failures come back as Fault values carrying the errno
 * text. read_full is built on read_some, and it and write_all loop because the system may transfer
 * fewer bytes than asked.
 */
#include "murrel_model_codec/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace murrel_model_codec::file {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void UniqueFd::reset() noexcept {
    // fd_ becomes -1 before the close, so a second reset cannot close a number the system has
    // since reused.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

// Call it right after the failed call, before another one can change errno.
Fault system_fault(const std::string& what) { return Fault{what + ": " + std::strerror(errno)}; }

std::expected<UniqueFd, Fault> open_sequential(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected(system_fault("cannot open " + path));
    // Only a hint: a file that refuses it is read all the same.
    (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// An empty `into` gives 0 as well, which looks the same as the end of the file.
std::expected<std::size_t, Fault> read_some(int fd, std::span<std::byte> into) {
    for (;;) {
        const ssize_t n = ::read(fd, into.data(), into.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(system_fault("read failed"));
    }
}

std::expected<std::size_t, Fault> read_full(int fd, std::span<std::byte> into) {
    std::size_t filled = 0;
    while (filled < into.size()) {
        auto n = read_some(fd, into.subspan(filled));
        if (!n) return n;
        if (*n == 0) break;
        filled += *n;
    }
    return filled;
}

std::expected<void, Fault> write_all(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_fault("write failed"));
        }
        // Going on after 0 could loop forever, as `bytes` would not shrink.
        if (n == 0) return std::unexpected(Fault{"write wrote nothing"});
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace murrel_model_codec::file
