#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "update-kit/release/records.hpp"

namespace update_kit::release {

inline constexpr std::string_view installer_failed_verification_message = "The saved installer failed verification.";
inline constexpr std::string_view install_helper_name = "murrel-quindle-update-helper";

// The install helper beside the running program.
std::filesystem::path default_install_helper();

// Verifies the saved installer against the record, then starts the install helper in a session
// of its own with CORVANE_UPDATE_PARENT (this process), CORVANE_UPDATE_INSTALLER and
// CORVANE_UPDATE_SHA in its environment and the expected size as its one argument. The helper
// waits for this process to end; nothing waits for the helper.
std::expected<void, std::string> launch_installer(const std::filesystem::path& helper,
                                                  const std::filesystem::path& installer, const Download& download);

}  // namespace update_kit::release
