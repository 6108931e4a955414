#pragma once

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "update-kit/release/signature.hpp"

namespace update_kit::testing {

// An Ed25519 key pair made for one test, in memory only: fixtures are signed with it and the
// code under test is told to trust its public half.
class TestSigningKey {
public:
    TestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
        if (!key_) throw std::runtime_error("no Ed25519 key");
    }

    release::PublicKey public_key() const {
        release::PublicKey out;
        std::size_t n = out.bytes.size();
        if (EVP_PKEY_get_raw_public_key(key_.get(), out.bytes.data(), &n) != 1 || n != out.bytes.size()) {
            throw std::runtime_error("no raw public key");
        }
        return out;
    }

    std::string public_hex() const {
        static constexpr char digits[] = "0123456789abcdef";
        std::string hex;
        for (const std::uint8_t b : public_key().bytes) {
            hex.push_back(digits[b >> 4]);
            hex.push_back(digits[b & 15]);
        }
        return hex;
    }

    // The ".sig" file of `message` as a release tool writes it: base64 in lines of 76.
    std::string signature_file(const std::string& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char sig[64];
        std::size_t length = sizeof sig;
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(ctx.get(), sig, &length, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size()) != 1) {
            throw std::runtime_error("signing failed");
        }
        unsigned char text[89];
        EVP_EncodeBlock(text, sig, 64);
        const std::string line(reinterpret_cast<const char*>(text), 88);
        return line.substr(0, 76) + "\n" + line.substr(76) + "\n";
    }

    // The ".sig" file a release publishes beside the installer `bytes` named `file_name`: the
    // signature over the release's statement of name, size and digest, written out here by hand
    // so that a change of the statement the program checks shows in the tests.
    std::string release_signature_file(const std::string& file_name, const std::string& bytes) const {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
        static constexpr char digits[] = "0123456789abcdef";
        std::string hex;
        for (const unsigned char b : digest) {
            hex.push_back(digits[b >> 4]);
            hex.push_back(digits[b & 15]);
        }
        return signature_file("installer release statement 1\nfile " + file_name + "\nsize " +
                              std::to_string(bytes.size()) + "\nsha256 " + hex + "\n");
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace update_kit::testing
