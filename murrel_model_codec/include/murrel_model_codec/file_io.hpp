#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include "murrel_model_codec/codec_error.hpp"

namespace murrel_model_codec::file {

// Owns a file descriptor.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    void reset() noexcept;

private:
    int fd_ = -1;
};

// Opens a file for reading once from start to end, telling the system so.
std::expected<UniqueFd, Fault> open_sequential(const std::string& path);

// One read (interrupted reads are repeated); 0 at the end of the file.
std::expected<std::size_t, Fault> read_some(int fd, std::span<std::byte> into);
// Reads until `into` is full or the file ends; returns the bytes read.
std::expected<std::size_t, Fault> read_full(int fd, std::span<std::byte> into);
std::expected<void, Fault> write_all(int fd, std::span<const std::byte> bytes);

// Fault text "<what>: <strerror(errno)>".
Fault system_fault(const std::string& what);

}  // namespace murrel_model_codec::file
