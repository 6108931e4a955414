#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The project bundle: entries, manifest, limits and the checks shared by writer and reader.
namespace murrel_quindle_engine::infra::bundle {

inline constexpr std::string_view manifest_entry = "manifest.json";
inline constexpr std::string_view project_entry = "project.json";
inline constexpr std::uint64_t max_archive_entries = 8;
inline constexpr std::uint64_t max_entry_bytes = 1'073'741'824;
inline constexpr std::uint64_t max_total_bytes = 3'221'225'472;
inline constexpr std::uint64_t max_project_bytes = 16'777'216;
inline constexpr std::size_t copy_chunk_bytes = 65'536;

struct BundleAsset {
    std::string entry;
    std::string original_name;
    std::string media_type;
    std::uint64_t size_bytes = 0;
    std::string sha256;
    friend bool operator==(const BundleAsset&, const BundleAsset&) = default;
};

struct BundleManifest {
    std::uint32_t bundle_version = 1;
    std::string product;
    std::uint32_t project_schema_version = 2;
    std::string project_entry;
    std::uint64_t project_size_bytes = 0;
    std::string project_sha256;
    std::optional<BundleAsset> source;
    std::map<std::string, BundleAsset> stems;  // "accompaniment", "bass"
    friend bool operator==(const BundleManifest&, const BundleManifest&) = default;
};

using Failure = std::string;
using Check = std::expected<void, Failure>;

// The fixed asset record of a stem ("accompaniment" or "bass") with its size and digest.
BundleAsset stem_asset(std::string_view stem, std::uint64_t size_bytes, std::string sha256);
std::string_view stem_entry(std::string_view stem) noexcept;  // empty for other names

// SHA-256 fed in pieces; hex() gives the 64 lowercase digits once all data is in.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;
    void update(const void* data, std::size_t size);
    std::string hex();

private:
    void* context_;
};

std::string sha256_hex(std::span<const std::byte> bytes);
std::string sha256_hex(std::string_view bytes);
bool digests_match(std::string_view computed, std::string_view declared) noexcept;

Check validate_asset_sha256(std::string_view digest);
std::expected<std::string, Failure> validate_original_name(std::string_view name);
// A name validate_original_name accepts, made from the name of the user's file (which may hold
// any byte but "/" and NUL): invalid UTF-8 becomes U+FFFD, characters the manifest may not
// hold become "_", a name over 255 bytes is shortened before its extension, and a name that
// is empty, "." or ".." becomes "source".
std::string safe_original_name(std::string_view name);
Check validate_bundle_asset(const BundleAsset& asset, bool is_source);
Check validate_bundle_manifest(const BundleManifest& manifest);

// The JSON reader's own texts; nothing beyond the JSON form is checked here.
std::expected<BundleManifest, Failure> parse_bundle_manifest(std::string_view bytes);
std::string manifest_json(const BundleManifest& manifest);

}  // namespace murrel_quindle_engine::infra::bundle
