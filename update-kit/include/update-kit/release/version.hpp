#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update_kit::release {

// A Semantic Versioning 2.0.0 version, parsed strictly: no leading "v", no leading zeros in
// numeric parts, every number within 64 bits.
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers after '-'
    std::vector<std::string> build;        // dot-separated identifiers after '+'

    // "1.2.3-rc.1+7": the form the version is written in everywhere.
    std::string canonical() const;
};

std::optional<SemVer> parse_semver(std::string_view text);

// Precedence first (numbers, then a release above its pre-releases, then the pre-release
// identifiers); equal precedence is broken by the build metadata, none ranking lowest.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

// True when `latest` is not newer than `current`.
bool version_not_newer(const SemVer& latest, const SemVer& current);

}  // namespace update_kit::release
