/*
 * Computes SHA-256 through OpenSSL, in pieces with Sha256 or in one call with sha256, and formats
 * bytes as hex.
 */
#include "onnx-core/sha256.hpp"

#include <openssl/evp.h>

#include <new>

namespace onnx_core::digest {

struct Sha256::Context {
    EVP_MD_CTX* ctx = nullptr;
    // EVP_MD_CTX_free accepts null, so a failed allocation is cleaned up too.
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    context_->ctx = EVP_MD_CTX_new();
    if (context_->ctx == nullptr || EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

// Defaulted here because the unique_ptr needs the complete Context to destroy it.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::byte> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(context_->ctx, bytes.data(), bytes.size());
}

// Finalizes the context, so call it once, after the last update.
Sha256Digest Sha256::finish() {
    Sha256Digest out{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->ctx, out.data(), &length);
    return out;
}

Sha256Digest sha256(std::span<const std::byte> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string hex_lower(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        // High half first: 0xaf becomes "af".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

}  // namespace onnx_core::digest
