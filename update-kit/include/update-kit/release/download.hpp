#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base-core/user_folders.hpp"
#include "update-kit/release/https_client.hpp"
#include "update-kit/release/records.hpp"
#include "update-kit/release/signature.hpp"

namespace update_kit::release {

inline constexpr std::string_view download_locked_message = "Another instance is downloading this update.";
inline constexpr std::string_view unexpected_response_message = "The download server returned an unexpected response.";
inline constexpr std::string_view larger_than_record_message = "The update is larger than its release record.";
inline constexpr std::string_view digest_mismatch_message = "The update does not match the published SHA-256.";
inline constexpr std::chrono::milliseconds progress_interval{120};

// Where progress goes: called with (received, total) at most every 120 ms and once more when
// the last byte arrived. `last_report` starts as the time the download thread began.
struct DownloadProgress {
    std::function<void(std::uint64_t received, std::uint64_t total)> report;
    std::chrono::steady_clock::time_point last_report = std::chrono::steady_clock::now();
};

// Removes ".tmp" and six characters left in the cache folder by downloads that were killed:
// those no writer holds locked, and any older than an hour. Returns how many went.
std::size_t remove_stale_downloads(const std::filesystem::path& folder);

// Fetches the record's installer into the product's update cache and returns its path once
// its length and SHA-256 match the record; an intact saved copy is returned without a request.
// The release's signature ("<url>.sig") is fetched first and kept beside the installer
// ("<fileName>.sig"); with a signing key it must verify for this record before the installer
// is fetched, and the bytes are bound to it by the digest. The whole
// download must keep the settings' average rate. One download at a time per folder
// ("download.lock"); a failure leaves the folder as it was.
std::expected<std::filesystem::path, std::string> download_update(std::string_view product, const Download& download,
                                                                  DownloadProgress& progress,
                                                                  const base_core::file::UserFolders& folders,
                                                                  const ClientSettings& client,
                                                                  const std::optional<PublicKey>& signing_key,
                                                                  std::stop_token stop = {});

}  // namespace update_kit::release
