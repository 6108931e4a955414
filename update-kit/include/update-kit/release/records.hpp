#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace update_kit::release {

// One row of the platform table: what the feed is asked for and how installers are named.
struct PlatformRow {
    std::string_view platform;
    std::string_view arch;
    std::string_view kind;
    std::string_view installer_suffix;
};

inline constexpr std::array<PlatformRow, 3> platform_rows{{
    {"linux-x64", "x86_64", "appimage", "linux-x64.AppImage"},
    {"windows-x64", "x86_64", "nsis", "windows-x64-setup.exe"},
    {"macos-universal", "universal", "dmg", "macos-universal.dmg"},
}};

// The row of the platform this program is built for.
inline constexpr std::uint8_t this_platform_row = 0;

// One installer file of a release, as the feed describes it.
struct Download {
    std::string version;
    std::string fileName;
    std::uint64_t size = 0;
    std::string sha256;
    std::string url;
    std::string platform;
    std::string arch;
    std::string kind;
    friend bool operator==(const Download&, const Download&) = default;
};

// The feed's answer.
struct Reply {
    std::string product;
    std::string currentVersion;
    std::string latestVersion;
    std::string channel;
    bool updateAvailable = false;
    std::optional<Download> download;
};

// Product, version and the row's suffix: the one name an installer of a release has.
std::string installer_file_name(std::string_view product, std::string_view canonical_version, std::uint8_t row);

}  // namespace update_kit::release
