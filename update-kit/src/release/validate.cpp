/*
 * Decides whether a release reply offers an update, offers none or contradicts itself. The body is
 * parsed, its identity fields are compared with what the caller asked about, the versions are
 * ordered, and only then is the download checked field by field. Each mismatch gives the same
 * failure message, so the result does not tell which check failed.
 */
#include "update-kit/release/validate.hpp"

#include <algorithm>

#include "update-kit/release/reply_json.hpp"
#include "update-kit/release/version.hpp"

namespace update_kit::release {
namespace {

bool is_lower_hex_digest(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool download_matches(const Download& d, std::string_view product, const SemVer& latest, std::string_view latest_text,
                      std::uint8_t row, std::string_view download_base) {
    const PlatformRow& p = platform_rows.at(row);
    const std::string version = latest.canonical();
    const std::string file = installer_file_name(product, version, row);
    const std::string slug(product);
    const std::string primary = std::string(download_base) + "/downloads/" + slug + "/" + file;
    // Row 0 may also use a repairs address that includes version and digest. The digest comes from
    // the reply itself, so its form is still checked below.
    const bool url_ok = d.url == primary || (row == 0 && d.url == std::string(download_base) + "/repairs/" + slug +
                                                                       "/" + version + "/" + d.sha256 + "/" + file);
    // The size must be 1 to 4294967296 bytes (2 to the 32nd), both ends included.
    return d.version == latest_text && d.fileName == file && url_ok && d.platform == p.platform &&
           d.kind == p.kind && d.arch == p.arch && d.size >= 1 && d.size <= 4294967296ULL &&
           is_lower_hex_digest(d.sha256);
}

}  // namespace

bool is_valid_product_slug(std::string_view slug) noexcept {
    return !slug.empty() && std::all_of(slug.begin(), slug.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

FeedResult validate_release_reply(std::string_view product, std::string_view running_version, std::uint8_t row,
                                  std::string_view download_base, std::string_view body) {
    const FeedResult inconsistent = FeedFailure{std::string(inconsistent_release_message)};
    const auto reply = parse_reply_json(body);
    if (!reply) return inconsistent;
    const auto latest = parse_semver(reply->latestVersion);
    const auto current = parse_semver(running_version);
    // The two null tests come first because later terms dereference latest. The row test keeps
    // at() in download_matches from throwing.
    if (!latest || !current || !is_valid_product_slug(product) || reply->product != product ||
        reply->channel != "stable" || reply->currentVersion != running_version || !latest->pre_release.empty() ||
        !latest->build.empty() || row >= platform_rows.size()) {
        return inconsistent;
    }
    // An equal version counts as not newer, so a reply that still offers a download for it is
    // inconsistent.
    if (version_not_newer(*latest, *current)) {
        if (!reply->download && !reply->updateAvailable) return NoUpdate{};
        return inconsistent;
    }
    if (!reply->download && !reply->updateAvailable) return NoUpdate{};  // the feed declines to offer it
    // Exactly one of download and updateAvailable is set here, so the reply contradicts itself.
    if (!reply->download || !reply->updateAvailable) return inconsistent;
    if (!download_matches(*reply->download, product, *latest, reply->latestVersion, row, download_base)) {
        return inconsistent;
    }
    return UpdateOffered{*reply->download};
}

}  // namespace update_kit::release
