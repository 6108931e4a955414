/*
 * Reads detached Ed25519 signatures and checks them against a public key. A key comes from hex
 * text and a signature from a small base64 file next to the installer. What is signed is not the
 * installer's bytes but a short statement built from its name, size and SHA-256 digest, so a match
 * covers the installer only if the caller has compared those values with the real file. Parsing
 * failures carry a message, while the matching functions answer only true or false.
 */
#include "update-kit/release/signature.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "update-kit/release/system_error.hpp"

namespace update_kit::release {
namespace {

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int base64_value(unsigned char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// These deleters let unique_ptr release the OpenSSL objects on each early return.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};

}  // namespace

std::optional<PublicKey> parse_public_key_hex(std::string_view hex) {
    PublicKey key;
    // Two digits per byte. This also makes an empty string give no key, and it keeps the indexing
    // below in range.
    if (hex.size() != key.bytes.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < key.bytes.size(); ++i) {
        const int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        key.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return key;
}

std::expected<Signature, std::string> parse_signature_file(std::span<const std::byte> text) {
    using Fail = std::unexpected<std::string>;
    if (text.size() > signature_file_limit) return Fail(std::string("the signature file is too long"));
    // The 88 characters, line breaks left out; a break is LF or CR LF.
    std::string chars;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') continue;
        if (c == '\r') {
            // The CR is dropped here and its LF on the next pass.
            if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == '\n') continue;
            return Fail(std::string("the signature file holds a carriage return without a line feed"));
        }
        if (base64_value(c) < 0 && c != '=') return Fail(std::string("the signature file holds a character that is not base64"));
        chars.push_back(static_cast<char>(c));
    }
    // 64 bytes: 21 groups of four characters and a last group of two and "==".
    if (chars.size() != 88) return Fail(std::string("the signature file does not hold a 64-byte signature"));
    // The first '=' must be at index 86, so the 86 characters before it are all base64 digits and
    // base64_value cannot return -1 in the loop below.
    if (chars[86] != '=' || chars[87] != '=' || chars.find('=') != 86) {
        return Fail(std::string("the signature file's padding is wrong"));
    }
    Signature sig;
    std::size_t out = 0;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < 86; ++i) {
        // Each character adds 6 bits, and a byte leaves once 8 are held. Over four characters held
        // goes 6, 12 to 4, 10 to 2, 8 to 0, which gives three bytes.
        bits = (bits << 6) | static_cast<std::uint32_t>(base64_value(static_cast<unsigned char>(chars[i])));
        held += 6;
        if (held >= 8) {
            held -= 8;
            sig.bytes[out++] = static_cast<std::uint8_t>(bits >> held);
            // Drops the bits already written, so that after the loop only the unused ones remain
            // to be tested.
            bits &= (1u << held) - 1;
        }
    }
    // The last character carries 4 unused bits; canonical base64 leaves them 0.
    if (out != sig.bytes.size() || bits != 0) return Fail(std::string("the signature file is not canonical base64"));
    return sig;
}

bool signature_matches(const PublicKey& key, const Signature& signature, std::span<const std::byte> message) {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.bytes.data(), key.bytes.size()));
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 hashes internally, so no digest is named, and OpenSSL takes the message in one
    // EVP_DigestVerify call, not in updates.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // An empty message still needs a valid pointer.
    static constexpr unsigned char nothing = 0;
    const auto* data = message.empty() ? &nothing : reinterpret_cast<const unsigned char*>(message.data());
    // Only 1 means a match; 0 and negative results both count as no match.
    return EVP_DigestVerify(ctx.get(), signature.bytes.data(), signature.bytes.size(), data, message.size()) == 1;
}

// The signer must produce this text byte for byte, including the final line feed. Digest letters
// are lowered so that "AB" and "ab" give the same statement.
std::string release_statement(std::string_view file_name, std::uint64_t size, std::string_view sha256_hex) {
    std::string digest(sha256_hex);
    for (char& c : digest) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    std::string text = "installer release statement 1\nfile ";
    text.append(file_name);
    text += "\nsize " + std::to_string(size) + "\nsha256 " + digest + "\n";
    return text;
}

bool release_signature_matches(const PublicKey& key, const Signature& signature, std::string_view file_name,
                               std::uint64_t size, std::string_view sha256_hex) {
    // A name with a line break could pose as another statement's lines.
    if (file_name.find_first_of("\r\n") != std::string_view::npos) return false;
    const std::string text = release_statement(file_name, size, sha256_hex);
    return signature_matches(key, signature, std::as_bytes(std::span(text.data(), text.size())));
}

std::filesystem::path signature_path_of(const std::filesystem::path& installer) {
    std::filesystem::path path = installer;
    path += signature_suffix;
    return path;
}

std::expected<Signature, std::string> read_signature_file(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from waiting on a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return std::unexpected(std::string(not_signed_message));
        return std::unexpected("cannot read the signature file: " + os_error_text(errno));
    }
    // One byte more than the limit, so an oversized file fills the buffer and parse_signature_file
    // reports it as too long instead of seeing a cut-off text.
    std::array<std::byte, signature_file_limit + 1> text;
    std::size_t held = 0;
    struct stat st {};
    // Checked on the open descriptor, so the answer is about the same file that is read below.
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    while (regular && held < text.size()) {
        const ssize_t n = ::read(fd, text.data() + held, text.size() - held);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may change errno.
            const int err = errno;
            ::close(fd);
            return std::unexpected("cannot read the signature file: " + os_error_text(err));
        }
        if (n == 0) break;
        held += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!regular) return std::unexpected(std::string("the signature file is not a file"));
    return parse_signature_file(std::span(text.data(), held));
}

}  // namespace update_kit::release
