#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base-core/user_folders.hpp"
#include "update-kit/release/version.hpp"

namespace update_kit::release {

// What the update client keeps between runs, in "updates.json".
struct Prefs {
    bool automatic = true;
    std::uint64_t last_check = 0;        // whole seconds since the Unix epoch
    std::optional<std::string> pending;  // the release whose installation was started
    friend bool operator==(const Prefs&, const Prefs&) = default;
};

inline constexpr std::string_view no_config_dir_message = "No user configuration directory";

// Seconds since the Unix epoch; a time before 1970 counts as 0.
using WallClock = std::function<std::uint64_t()>;
std::uint64_t system_now_seconds();

// Where the preferences of one product live and which clock stamps their checks.
struct PrefsPlace {
    base_core::file::UserFolders folders;
    WallClock now = system_now_seconds;
};

// <config>/corvane-software/<product>/updates.json
std::expected<std::filesystem::path, std::string> update_prefs_path(const PrefsPlace& place, std::string_view product);

// {"automatic":true,"last_check":0,"pending":null}: compact, keys in this order.
std::string prefs_json(const Prefs& prefs);
std::expected<Prefs, std::string> parse_prefs_json(std::string_view text);

// Reads the file without the lock; a missing file gives the defaults.
std::expected<Prefs, std::string> read_update_prefs(const std::filesystem::path& path);

struct LoadedPrefs {
    Prefs prefs;
    std::optional<SemVer> installed;  // the pending release the running program has reached
};
std::expected<LoadedPrefs, std::string> load_update_prefs(const PrefsPlace& place, std::string_view product,
                                                          std::string_view running_version);

struct ClaimedCheck {
    Prefs prefs;
    bool due = false;
};
std::expected<ClaimedCheck, std::string> claim_update_check(const PrefsPlace& place, std::string_view product,
                                                            bool automatic);

std::expected<Prefs, std::string> set_automatic_checks(const PrefsPlace& place, std::string_view product,
                                                       bool automatic);
std::expected<Prefs, std::string> set_pending_update(const PrefsPlace& place, std::string_view product,
                                                     std::string_view version);
// Clears the pending release only when it is exactly `version`.
std::expected<Prefs, std::string> clear_pending_update(const PrefsPlace& place, std::string_view product,
                                                       std::string_view version);

}  // namespace update_kit::release
