#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update-kit/release/records.hpp"
#include "update-kit/release/signature.hpp"

namespace update_kit::release {

inline constexpr std::string_view installer_failed_verification_message = "The saved installer failed verification.";
inline constexpr std::string_view install_helper_name = "murrel-quindle-update-helper";

// The install helper beside the running program; empty when the program's own path is unknown.
std::filesystem::path default_install_helper();

// Verifies the saved installer against the record and its signature file beside it against
// the release key (refusing at once without a key), then starts the install helper in a
// session of its own with CORVANE_UPDATE_PARENT (this process), CORVANE_UPDATE_INSTALLER and
// CORVANE_UPDATE_SHA in its environment and the expected size as its one argument. The helper
// checks everything again itself, on its own copy, once this process has ended; nothing waits
// for the helper. A helper path that is not absolute is never started.
std::expected<void, std::string> launch_installer(const std::filesystem::path& helper,
                                                  const std::filesystem::path& installer, const Download& download,
                                                  const std::optional<PublicKey>& signing_key);

}  // namespace update_kit::release
