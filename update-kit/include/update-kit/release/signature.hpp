#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Detached Ed25519 signatures over installers. A release publishes, beside each installer, a
// file of the same name plus ".sig" that holds the 64-byte signature in base64 (line breaks
// allowed, as base64 tools write them). What is signed is the release statement: the
// installer's file name (which holds the product and the version), its size and its SHA-256.
// So a signature made for one release does not vouch for the same bytes offered as another,
// and checking it needs only the digest, taken while the file is read once. Only an installer
// whose statement verifies under the release key this program was built with is ever run.
namespace update_kit::release {

inline constexpr std::string_view signature_suffix = ".sig";
// A signature file is 88 characters of base64 and its line breaks; anything longer is not one.
inline constexpr std::size_t signature_file_limit = 1024;

inline constexpr std::string_view not_signed_message = "The update is not signed.";
inline constexpr std::string_view bad_signature_message = "The update's signature is not valid.";
inline constexpr std::string_view no_signing_key_message =
    "This build has no release signing key, so it cannot check an installer's signature and does not run one.";

struct PublicKey {
    std::array<std::uint8_t, 32> bytes{};
    friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

struct Signature {
    std::array<std::uint8_t, 64> bytes{};
    friend bool operator==(const Signature&, const Signature&) = default;
};

// A raw Ed25519 public key written as 64 hexadecimal digits (either case); none otherwise.
std::optional<PublicKey> parse_public_key_hex(std::string_view hex);

// The release key fixed when this program was built; none in a build made without one.
std::optional<PublicKey> built_in_signing_key();

// The signature in a ".sig" file's bytes: canonical base64 of exactly 64 bytes, with optional
// line breaks (LF or CR LF) between or after the characters; the error says what is wrong.
std::expected<Signature, std::string> parse_signature_file(std::span<const std::byte> text);

// True when `signature` is the key's signature over `message`.
bool signature_matches(const PublicKey& key, const Signature& signature, std::span<const std::byte> message);

// The text a release signs for one installer:
//   "installer release statement 1\nfile <file name>\nsize <decimal>\nsha256 <64 lowercase hex>\n".
// The digest is written in lowercase whatever case it is given in.
std::string release_statement(std::string_view file_name, std::uint64_t size, std::string_view sha256_hex);

// True when `signature` is the key's signature over the release statement of that installer.
bool release_signature_matches(const PublicKey& key, const Signature& signature, std::string_view file_name,
                               std::uint64_t size, std::string_view sha256_hex);

// The signature file beside `installer` (its name plus ".sig"), read once without following a
// link: not_signed_message when there is none, the parser's text when it is malformed.
std::filesystem::path signature_path_of(const std::filesystem::path& installer);
std::expected<Signature, std::string> read_signature_file(const std::filesystem::path& path);

}  // namespace update_kit::release
