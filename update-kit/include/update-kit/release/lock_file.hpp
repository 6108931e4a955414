#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace update_kit::release {

// A lock file that is never written: opened read-write, created when missing, never truncated
// and never deleted. The exclusive lock covers the whole file and belongs to this open file,
// so two openers in one process exclude each other too; closing releases it.
class LockFile {
public:
    static std::expected<LockFile, std::string> open(const std::filesystem::path& path);
    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile();

    // Waits as long as another holder keeps the lock.
    std::expected<void, std::string> lock();
    // False when the lock is held elsewhere or cannot be taken.
    bool try_lock() noexcept;

private:
    explicit LockFile(int fd) noexcept : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace update_kit::release
