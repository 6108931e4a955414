#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "codec-core/codec_error.hpp"

namespace codec_core::audio::decode::source {

enum class SeekFrom { start, current, end };

// Seekable bytes of known length handed to the decoding framework.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // 0 bytes at or past the end.
    virtual std::expected<std::size_t, std::error_code> read(std::span<std::byte> out) = 0;
    // Targets outside [0, length] fail with snapshot_seek_error().
    virtual std::expected<std::uint64_t, std::error_code> seek(std::int64_t offset, SeekFrom from) = 0;
    virtual std::expected<std::uint64_t, std::error_code> position() = 0;
    virtual std::uint64_t length() const noexcept = 0;
};

// "audio decoder attempted to seek outside the inspected file snapshot", classed as invalid input.
std::error_code snapshot_seek_error();

// Reads the whole of `out` unless the end comes first; returns the byte count read.
std::expected<std::size_t, std::error_code> read_fully(ByteSource& source, std::span<std::byte> out);

// A regular file opened read-only; its length is fixed when opened, so bytes appended later stay unseen.
class FileSnapshotSource final : public ByteSource {
public:
    // FIFOs, devices and folders are refused without blocking.
    static std::expected<FileSnapshotSource, CodecError> open(const std::string& path);

    FileSnapshotSource(FileSnapshotSource&& other) noexcept;
    FileSnapshotSource& operator=(FileSnapshotSource&& other) noexcept;
    FileSnapshotSource(const FileSnapshotSource&) = delete;
    FileSnapshotSource& operator=(const FileSnapshotSource&) = delete;
    ~FileSnapshotSource() override;

    std::expected<std::size_t, std::error_code> read(std::span<std::byte> out) override;
    std::expected<std::uint64_t, std::error_code> seek(std::int64_t offset, SeekFrom from) override;
    std::expected<std::uint64_t, std::error_code> position() override;
    std::uint64_t length() const noexcept override { return length_; }

private:
    FileSnapshotSource(int fd, std::uint64_t length) noexcept : fd_(fd), length_(length) {}
    int fd_ = -1;
    std::uint64_t length_ = 0;
};

// A cursor over bytes the source owns.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<std::byte> bytes) noexcept : bytes_(std::move(bytes)) {}

    std::expected<std::size_t, std::error_code> read(std::span<std::byte> out) override;
    std::expected<std::uint64_t, std::error_code> seek(std::int64_t offset, SeekFrom from) override;
    std::expected<std::uint64_t, std::error_code> position() override { return position_; }
    std::uint64_t length() const noexcept override { return bytes_.size(); }

private:
    std::vector<std::byte> bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace codec_core::audio::decode::source
