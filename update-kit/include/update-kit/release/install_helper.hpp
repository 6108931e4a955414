#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace update_kit::release::helper {

// What the helper is told by the program that starts it.
struct HelperInput {
    pid_t parent = 0;
    std::filesystem::path installer;
    std::string sha256;
    std::uint64_t size = 0;
};

using EnvLookup = std::function<const char*(const char*)>;

// From CORVANE_UPDATE_PARENT, CORVANE_UPDATE_INSTALLER, CORVANE_UPDATE_SHA and the size
// argument; the error names what is missing or malformed.
std::expected<HelperInput, std::string> helper_input(int argc, const char* const* argv, const EnvLookup& env);

// Returns once the process has ended (at once when it is gone already).
void wait_for_process_end(pid_t pid);

// Copies the installer into a new private folder beside it (0700) as a file only we can read
// (0600) while hashing it, and returns the copy, marked executable, when its size and SHA-256
// (in either letter case) are the expected ones. The original is opened once, links refused.
std::expected<std::filesystem::path, std::string> private_verified_copy(const HelperInput& input);

// The private folders of earlier installs (".install-" and six characters) beside the
// installer: the installer they ran from may still run a while, so only folders of this user
// unchanged for `min_age` go, with the files directly in them. Returns how many went.
std::size_t remove_stale_install_copies(const std::filesystem::path& folder,
                                        std::chrono::seconds min_age = std::chrono::hours(24));

// Starts the program without arguments and does not wait for it.
std::expected<void, std::string> start_detached(const std::filesystem::path& program);

// The helper's whole run: 0 installer started, 1 not verified or not started, 2 bad input.
// Stale private copies of earlier installs are removed first.
int run_install_helper(int argc, const char* const* argv);

}  // namespace update_kit::release::helper
