#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace onnx_core::packed {

inline constexpr std::size_t packed_header_size = 46;
// No model this program loads comes near 1 GiB; a header declaring more is refused before
// anything is decoded, so a few kilobytes of zstd cannot make the reader fill gigabytes.
inline constexpr std::uint64_t max_decoded_model_bytes = 1073741824;

// The first 46 bytes of a packed model file (little-endian, no padding).
struct PackedModelHeader {
    std::array<unsigned char, 4> magic{};
    std::uint8_t version = 0;
    std::uint8_t stride = 0;
    std::uint64_t decoded_length = 0;
    std::array<unsigned char, 32> decoded_sha256{};
};

// "<path>.cpak": the existing extension stays.
std::filesystem::path packed_model_path(const std::filesystem::path& path);

// The path itself when it is a regular file, else its packed form when that is one.
std::optional<std::filesystem::path> resolve_packed_model_path(const std::filesystem::path& path);

// True when the file's first five bytes are "CPAK" and version 1; false on any failure.
bool is_packed_model_file(const std::filesystem::path& path);

// The ONNX bytes of a plain or packed model.
std::expected<std::vector<std::byte>, std::string> read_model_bytes(const std::filesystem::path& path);

// The ONNX bytes of a whole packed file, verified against its declared length and digest.
std::expected<std::vector<std::byte>, std::string> decode_packed_model(std::span<const std::byte> data);

}  // namespace onnx_core::packed
