/*
 * Finds a user's configuration and cache folders: an absolute path in the XDG variable wins,
 * otherwise a fixed subfolder of the home folder is used, and a folder that neither yields stays
 * empty.
 */
#include "base-core/user_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace base_core::file {
namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;  // relative values are invalid there
    return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_folder() {
    if (auto home = absolute_from_env("HOME")) return home;
    // The strings that entry points to live in this buffer, so pw_dir has to be copied into the
    // returned path before the function ends.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

UserFolders user_folders_from_environment() {
    UserFolders folders{absolute_from_env("XDG_CONFIG_HOME"), absolute_from_env("XDG_CACHE_HOME")};
    // The home lookup, which may read the user database, is skipped when both variables gave a
    // folder.
    if (!folders.config || !folders.cache) {
        const auto home = home_folder();
        if (!folders.config && home) folders.config = *home / ".config";
        if (!folders.cache && home) folders.cache = *home / ".cache";
    }
    return folders;
}

}  // namespace base_core::file
