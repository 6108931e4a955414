/*
 * Defines the manifest of a project bundle: reading it from JSON, checking its rules, writing it
 * back, and the digests and file names it relies on. Parsing and validation are separate steps:
 * parse_bundle_manifest() settles only the shape, and validate_bundle_manifest() must follow
 * before sizes, paths or stem names are relied on. Validation goes from the manifest down to each
 * asset, and from there to its name and digest. Checks answer with a text for the user and stop at
 * the first fault.
 */
#include "murrel-quindle-engine/infra/bundle/format.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "base-core/json_writer.hpp"
#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "json_read.hpp"

namespace murrel_quindle_engine::infra::bundle {
namespace {

using namespace json_read;
using std::string_view_literals::operator""sv;

// The order matters: a key's index here is the field number in the switch of read_asset().
constexpr std::array asset_keys{"entry"sv, "originalName"sv, "mediaType"sv, "sizeBytes"sv, "sha256"sv};
constexpr std::array asset_required{true, true, true, true, true};
// Index order again ties these keys to the switch in parse_bundle_manifest() and to the flags
// below; a key added in the middle shifts all three.
constexpr std::array manifest_keys{"bundleVersion"sv, "product"sv,       "projectSchemaVersion"sv,
                                   "projectEntry"sv,  "projectSizeBytes"sv, "projectSha256"sv,
                                   "source"sv,        "stems"sv};
// Only the last two, source and stems, may be absent.
constexpr std::array manifest_required{true, true, true, true, true, true, false, false};

// Fills the asset field by field and checks types only; ranges, paths and the digest's form are
// left to validate_bundle_asset().
Result<BundleAsset> read_asset(const Value& v) {
    BundleAsset a;
    auto status = read_record(v, RecordSpec{"BundleAsset", asset_keys, asset_required, 5},
                              [&](std::size_t f, const Value& x) -> Status {
                                  switch (f) {
                                      case 0: return into(a.entry, read_string(x));
                                      case 1: return into(a.original_name, read_string(x));
                                      case 2: return into(a.media_type, read_string(x));
                                      case 3: return into(a.size_bytes, read_u64(x));
                                      default: return into(a.sha256, read_string(x));
                                  }
                              });
    if (!status) return std::unexpected(status.error());
    return a;
}

Check fail(std::string text) { return std::unexpected(std::move(text)); }

// Writes the same five keys that read_asset() requires, so a written asset can be read back.
void write_asset(base_core::json::PrettyWriter& w, const BundleAsset& a) {
    w.begin_object();
    w.key("entry");
    w.string(a.entry);
    w.key("originalName");
    w.string(a.original_name);
    w.key("mediaType");
    w.string(a.media_type);
    w.key("sizeBytes");
    w.unsigned_integer(a.size_bytes);
    w.key("sha256");
    w.string(a.sha256);
    w.end_object();
}

// Two lower-case digits per byte, high half first: the byte 0xAF becomes "af". A 32-byte SHA-256
// digest gives 64 characters.
std::string hex_of(const unsigned char* digest, unsigned length) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

}  // namespace

// The fixed place of each known stem. An empty result means the name is unknown, which
// validate_bundle_manifest() uses to refuse it.
std::string_view stem_entry(std::string_view stem) noexcept {
    if (stem == "accompaniment") return "assets/stems/accompaniment.wav";
    if (stem == "bass") return "assets/stems/bass.wav";
    return {};
}

// Expects a name known to stem_entry(); another name would leave the entry path empty, and
// validation refuses that.
BundleAsset stem_asset(std::string_view stem, std::uint64_t size_bytes, std::string sha256) {
    return BundleAsset{std::string(stem_entry(stem)), std::string(stem) + ".wav", "audio/wav", size_bytes,
                       std::move(sha256)};
}

// The context is held as an untyped pointer, hence the casts in each method. The hasher owns it
// and frees it in the destructor.
Sha256Hasher::Sha256Hasher() : context_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr);
}

Sha256Hasher::~Sha256Hasher() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256Hasher::update(const void* data, std::size_t size) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size);
}

// Finalises the digest, so call it once and last: OpenSSL takes no further update() after this
// without a new init.
std::string Sha256Hasher::hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest.data(), &length);
    return hex_of(digest.data(), length);
}

std::string sha256_hex(std::span<const std::byte> bytes) {
    Sha256Hasher hasher;
    hasher.update(bytes.data(), bytes.size());
    return hasher.hex();
}

std::string sha256_hex(std::string_view bytes) { return sha256_hex(std::as_bytes(std::span(bytes))); }

// Case is ignored because validate_asset_sha256() also accepts upper-case digits, while hex_of()
// writes lower case.
bool digests_match(std::string_view computed, std::string_view declared) noexcept {
    return base_core::text::equal_ignoring_ascii_case(computed, declared);
}

Check validate_asset_sha256(std::string_view digest) {
    const bool hex = digest.size() == 64 && std::ranges::all_of(digest, [](char c) {
                         return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                     });
    if (!hex) return fail("Project asset SHA-256 digest is malformed.");
    return {};
}

// Refuses a name that could not stand as a single file name: empty, over 255 bytes, a dot name, or
// holding a separator or control character. Unlike safe_original_name(), it changes nothing.
std::expected<std::string, Failure> validate_original_name(std::string_view name) {
    bool safe = !name.empty() && name.size() <= 255 && name != "." && name != "..";
    if (safe) {
        // Checked by code point, not byte, so that the controls 0x80 to 0x9F are caught while the
        // continuation bytes of ordinary letters are not mistaken for them.
        for (const char32_t c : base_core::text::decode_utf8(name)) {
            if (c == U'/' || c == U'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                safe = false;
                break;
            }
        }
    }
    if (!safe) return std::unexpected("A project asset has an unsafe original file name.");
    return std::string(name);
}

// Makes an acceptable name from an arbitrary one, using the same character rules as
// validate_original_name(); the two must stay in step. For example "a/b.wav" becomes "a_b.wav".
std::string safe_original_name(std::string_view name) {
    const auto unsafe = [](char32_t c) { return c == U'/' || c == U'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F); };
    std::vector<char32_t> points = base_core::text::decode_utf8(name);
    for (char32_t& c : points)
        if (unsafe(c)) c = U'_';
    const auto encode = [](std::span<const char32_t> from) {
        std::string out;
        for (const char32_t c : from) base_core::text::append_utf8(out, c);
        return out;
    };
    std::string out = encode(points);
    // The limit is in UTF-8 bytes, but the cut below works on code points, so no character is
    // split.
    if (out.size() > 255) {
        // The extension names the entry and its media type: it stays when it is short.
        const auto dot = std::find(points.rbegin(), points.rend(), U'.');
        std::size_t keep_from = points.size();
        // The dot must not come first, and it and what follows may take 13 code points at most. In
        // "song.flac" the dot has index 4 and the part from it is 5 long, so keep_from is 4 and
        // the tail is ".flac". Otherwise the tail is empty and the name is simply cut.
        if (dot != points.rend() && points.rend() - dot > 1 && dot - points.rbegin() + 1 <= 13)
            keep_from = static_cast<std::size_t>(points.rend() - dot) - 1;
        const std::string tail = encode(std::span(points).subspan(keep_from));
        std::string head;
        // Adds characters while head and tail together fit. For 300 letters plus ".wav" the tail
        // takes 4 bytes, so 251 letters remain.
        for (std::size_t i = 0; i < keep_from; ++i) {
            std::string next = head;
            base_core::text::append_utf8(next, points[i]);
            if (next.size() + tail.size() > 255) break;
            head = std::move(next);
        }
        out = head + tail;
    }
    // Replacing characters does not change these names, so they need a stand-alone fallback.
    if (out.empty() || out == "." || out == "..") return "source";
    return out;
}

Check validate_bundle_asset(const BundleAsset& asset, bool is_source) {
    const std::string_view entry = asset.entry;
    const bool control = std::ranges::any_of(entry, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    // The path must be relative with forward slashes. Two dots are refused anywhere in it, so a
    // harmless-looking "a..b" fails as well.
    if (entry.empty() || control || entry.find("..") != std::string_view::npos || entry.starts_with('/') ||
        entry.find('\\') != std::string_view::npos) {
        return fail("Unsafe entry path in project bundle.");
    }
    // A plain prefix test: "assets/source.wav" and "assets/source/a.wav" both pass.
    if (is_source && !entry.starts_with("assets/source")) return fail("Source asset must reside under assets/source.");
    if (auto name = validate_original_name(asset.original_name); !name) return fail(name.error());
    // An empty asset is refused, as is one above the limit for a single entry.
    if (asset.size_bytes < 1 || asset.size_bytes > max_entry_bytes) {
        return fail("Project asset '" + asset.entry + "' has invalid size.");
    }
    return validate_asset_sha256(asset.sha256);
}

// The versions and the product come before the details, so a bundle of another kind or a newer
// format gets that answer and not a complaint about some field.
Check validate_bundle_manifest(const BundleManifest& m) {
    if (m.bundle_version != 1) return fail("Unsupported project bundle version " + std::to_string(m.bundle_version) + ".");
    if (m.product != "murrel-quindle") return fail("This bundle belongs to '" + base_core::file::printable_text(m.product) + "', not Murrel Quindle.");
    if (m.project_schema_version != 1 && m.project_schema_version != 2) {
        return fail("Unsupported project schema version " + std::to_string(m.project_schema_version) + ".");
    }
    if (m.project_entry != project_entry) return fail("Invalid project entry path in bundle manifest.");
    if (m.project_size_bytes < 1 || m.project_size_bytes > max_project_bytes) {
        return fail("Project document size in bundle manifest is out of bounds.");
    }
    if (auto ok = validate_asset_sha256(m.project_sha256); !ok) return ok;
    std::uint64_t total = m.project_size_bytes;
    const auto add = [&total](std::uint64_t size) {
        // Tests by subtraction before adding, since an unsigned sum would wrap to a small number
        // and pass the total limit below.
        if (total > UINT64_MAX - size) return false;
        total += size;
        return true;
    };
    if (m.source) {
        if (auto ok = validate_bundle_asset(*m.source, true); !ok) return ok;
        if (!add(m.source->size_bytes)) return fail("Bundle size overflow.");
    }
    for (const auto& [name, asset] : m.stems) {
        // A stem may live only at its fixed entry, so the manifest cannot point "bass" at another
        // file in the bundle.
        const std::string_view fixed = stem_entry(name);
        if (fixed.empty()) return fail("Unsupported stem '" + name + "' in project bundle.");
        if (asset.entry != fixed) return fail("Unexpected stem entry '" + asset.entry + "' in project bundle.");
        if (auto ok = validate_bundle_asset(asset, false); !ok) return ok;
        if (!add(asset.size_bytes)) return fail("Bundle size overflow.");
    }
    // Each asset may be within its own limit while the sum is not; the project document counts
    // towards the sum too.
    if (total > max_total_bytes) return fail("Project bundle total size exceeds safe limit.");
    return {};
}

// Turns the bytes into a manifest without judging its values. Only the text of a read error is
// passed on.
std::expected<BundleManifest, Failure> parse_bundle_manifest(std::string_view bytes) {
    auto tree = base_core::json::parse_json(bytes);
    if (!tree) return std::unexpected(tree.error());
    BundleManifest m;
    auto status = read_record(*tree, RecordSpec{"BundleManifest", manifest_keys, manifest_required, 6},
                              [&](std::size_t f, const Value& x) -> Status {
                                  switch (f) {
                                      case 0: return into(m.bundle_version, read_u32(x));
                                      case 1: return into(m.product, read_string(x));
                                      case 2: return into(m.project_schema_version, read_u32(x));
                                      case 3: return into(m.project_entry, read_string(x));
                                      case 4: return into(m.project_size_bytes, read_u64(x));
                                      case 5: return into(m.project_sha256, read_string(x));
                                      // The source is optional: a bundle may hold a project
                                      // without embedded audio.
                                      case 6: return into_optional(m.source, x, read_asset);
                                      default: return into(m.stems, read_map<BundleAsset>(x, read_asset));
                                  }
                              });
    if (!status) return std::unexpected(std::move(status.error().text));
    return m;
}

// Writes the keys in the order of manifest_keys. The result is what parse_bundle_manifest() reads.
std::string manifest_json(const BundleManifest& m) {
    base_core::json::PrettyWriter w;
    w.begin_object();
    w.key("bundleVersion");
    w.unsigned_integer(m.bundle_version);
    w.key("product");
    w.string(m.product);
    w.key("projectSchemaVersion");
    w.unsigned_integer(m.project_schema_version);
    w.key("projectEntry");
    w.string(m.project_entry);
    w.key("projectSizeBytes");
    w.unsigned_integer(m.project_size_bytes);
    w.key("projectSha256");
    w.string(m.project_sha256);
    // The key is left out when there is no source, while stems is written even when empty.
    if (m.source) {
        w.key("source");
        write_asset(w, *m.source);
    }
    w.key("stems");
    w.begin_object();
    for (const auto& [name, asset] : m.stems) {
        w.key(name);
        write_asset(w, asset);
    }
    w.end_object();
    w.end_object();
    return w.take();
}

}  // namespace murrel_quindle_engine::infra::bundle
