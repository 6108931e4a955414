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

// 16-bit PCM writer into an atomic file that the caller owns and publishes. The sample count is
// known up front, so the header is final from the start.
class WavWriter {
public:
    WavWriter(base_core::file::AtomicFile& file, std::uint16_t channels, std::uint32_t sample_rate,
              std::uint32_t sample_count);

    std::expected<void, CodecError> write_sample(std::int16_t value);
    // Writes what is buffered; the file is complete once this succeeds.
    std::expected<void, CodecError> finish();

private:
    std::expected<void, CodecError> flush();

    base_core::file::AtomicFile& file_;
    std::vector<std::byte> pending_;
};

// Maps a failure of the atomic file to the writer's error.
CodecError map_wav_error(const base_core::file::FileError& e);

}  // namespace codec_core::wav
