/*
 * Computes a SHA-256 digest piece by piece through OpenSSL: sha256_begin gives a ready object,
 * update adds bytes in order, and finish returns the digest. Moving an object hands over its
 * context, and the source, left with null, then fails on update and finish.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "murrel_model_codec/codec_error.hpp"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace murrel_model_codec::digest {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A running SHA-256.
class Sha256 {
public:
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(Sha256&& other) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();

    std::expected<void, Fault> update(std::span<const std::byte> bytes);
    // Ends this digest; further updates fail.
    std::expected<Sha256Digest, Fault> finish();

private:
    explicit Sha256(EVP_MD_CTX* ctx) noexcept : ctx_(ctx) {}
    friend std::expected<Sha256, Fault> sha256_begin();
    EVP_MD_CTX* ctx_ = nullptr;
};

std::expected<Sha256, Fault> sha256_begin();

}  // namespace murrel_model_codec::digest
