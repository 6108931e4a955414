#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base-core/user_folders.hpp"
#include "update-kit/release/records.hpp"
#include "update-kit/release/version.hpp"

namespace update_kit::release {

inline constexpr std::string_view no_cache_dir_message = "No user cache directory";

// <cache>/corvane-software/<product>/updates; creates nothing.
std::expected<std::filesystem::path, std::string> update_cache_dir(const base_core::file::UserFolders& folders,
                                                                   std::string_view product);

// True when the file is a regular file (a link is not followed) of the record's size whose
// SHA-256 is the record's digest, in lowercase hex. The file is opened once and checked on
// that one descriptor; nothing is read when the size is wrong.
bool verify_saved_installer(const std::filesystem::path& path, const Download& download);

// Deletes the release's saved installer and its signature file if they are there; every error
// is ignored.
void remove_saved_installer(const base_core::file::UserFolders& folders, std::string_view product,
                            const SemVer& version, std::uint8_t row);

}  // namespace update_kit::release
