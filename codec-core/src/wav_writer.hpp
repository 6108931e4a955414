#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "base-core/atomic_file.hpp"
#include "codec-core/codec_error.hpp"

namespace codec_core::wav {

// The canonical 44-byte PCM header; sizes are little-endian.
std::array<std::byte, 44> wav_header(std::uint16_t channels, std::uint32_t sample_rate, std::uint32_t data_bytes);

// 16-bit PCM writer over an atomic file. The sample count is known up front, so the header is
// final from the start; dropping the writer without finish() leaves the target untouched.
class WavWriter {
public:
    static std::expected<WavWriter, CodecError> create(const std::filesystem::path& path, std::uint16_t channels,
                                                       std::uint32_t sample_rate, std::uint32_t sample_count);

    std::expected<void, CodecError> write_sample(std::int16_t value);
    std::expected<void, CodecError> finish();

private:
    explicit WavWriter(base_core::file::AtomicFile file) : file_(std::move(file)) {}
    std::expected<void, CodecError> flush();

    base_core::file::AtomicFile file_;
    std::vector<std::byte> pending_;
};

}  // namespace codec_core::wav
