/*
 * Hashes bytes with SHA-256, either in one call or through successive updates closed by finish(),
 * and turns raw bytes into lowercase hex.
 */
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>

namespace onnx_core::digest {

using Sha256Digest = std::array<unsigned char, 32>;

// Incremental SHA-256 over OpenSSL's EVP interface.
class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    // Defined out of line because unique_ptr can delete Context only where that type is complete.
    ~Sha256();

    void update(std::span<const std::byte> bytes);
    Sha256Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

Sha256Digest sha256(std::span<const std::byte> bytes);
std::string hex_lower(std::span<const unsigned char> bytes);

}  // namespace onnx_core::digest
