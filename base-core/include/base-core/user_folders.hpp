#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace base_core::file {

// The per-user folders the program keeps its files in, none where the system names none.
struct UserFolders {
    std::optional<std::filesystem::path> config;  // settings and preferences that follow the user
    std::optional<std::filesystem::path> cache;   // data that can be fetched again
};

// XDG base folders: $XDG_CONFIG_HOME and $XDG_CACHE_HOME when they are absolute paths, else
// ".config" and ".cache" in the home folder ($HOME, or the password database's entry).
UserFolders user_folders_from_environment();

// The maker's folder inside them, above one folder per product.
inline constexpr std::string_view vendor_folder = "corvane-software";

}  // namespace base_core::file
