/*
 * Holds an flock lock through a descriptor that the object owns. The lock lasts until that
 * descriptor is closed, by the destructor or by a move assignment; the file itself stays on disk.
 */
#include "update-kit/release/lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "update-kit/release/system_error.hpp"

namespace update_kit::release {

std::expected<LockFile, std::string> LockFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    return LockFile(fd);
}

// The source is left with -1, so the descriptor has one owner and is closed once.
LockFile::LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LockFile::~LockFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> LockFile::lock() {
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) return std::unexpected(os_error_text(errno));
    }
    return {};
}

// False covers other errors as well as a lock held elsewhere.
bool LockFile::try_lock() noexcept { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

}  // namespace update_kit::release
