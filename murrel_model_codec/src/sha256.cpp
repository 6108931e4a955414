/*
 * Keeps one OpenSSL context per object, with null marking one that was moved from or finished.
 * EVP_MD_CTX_free accepts null, so the destructor and move assignment need no test, while update
 * and finish check for it and return a Fault.
 */
#include "murrel_model_codec/sha256.hpp"

#include <openssl/evp.h>

#include <utility>

namespace murrel_model_codec::digest {

Sha256::Sha256(Sha256&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
    if (this != &other) {
        EVP_MD_CTX_free(ctx_);
        ctx_ = std::exchange(other.ctx_, nullptr);
    }
    return *this;
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

std::expected<Sha256, Fault> sha256_begin() {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) return std::unexpected(Fault{"no digest context"});
    // Takes ownership before the setup, so that a failed setup still frees the context.
    Sha256 sha(ctx);
    if (EVP_DigestInit_ex2(ctx, EVP_sha256(), nullptr) != 1) return std::unexpected(Fault{"SHA-256 unavailable"});
    return sha;
}

std::expected<void, Fault> Sha256::update(std::span<const std::byte> bytes) {
    if (ctx_ == nullptr || EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) != 1)
        return std::unexpected(Fault{"digest update failed"});
    return {};
}

std::expected<Sha256Digest, Fault> Sha256::finish() {
    Sha256Digest out{};
    unsigned int length = 0;
    const bool ok = ctx_ != nullptr && EVP_DigestFinal_ex(ctx_, out.data(), &length) == 1 && length == out.size();
    // Freed and cleared whether or not the digest succeeded, so the destructor does not free it
    // again and a second finish fails.
    EVP_MD_CTX_free(std::exchange(ctx_, nullptr));
    if (!ok) return std::unexpected(Fault{"digest finish failed"});
    return out;
}

}  // namespace murrel_model_codec::digest
