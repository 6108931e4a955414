#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "update-kit/release/signature.hpp"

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
// (in either letter case) are the expected ones and `signature` verifies over the copy under
// `key`. The original is opened once, links refused. On failure nothing is left behind.
std::expected<std::filesystem::path, std::string> private_verified_copy(const HelperInput& input,
                                                                        const PublicKey& key,
                                                                        const Signature& signature);

// Removes a copy made above and its private folder.
void remove_private_copy(const std::filesystem::path& copy) noexcept;

// The private folders of earlier installs (".install-" and six characters) beside the
// installer that a helper killed mid-way left: the installer they ran from may still run a
// while, so only folders of this user unchanged for `min_age` go, with the files directly in
// them. Returns how many went.
std::size_t remove_stale_install_copies(const std::filesystem::path& folder,
                                        std::chrono::seconds min_age = std::chrono::hours(24));

// Runs the program without arguments (and without our CORVANE_UPDATE_ variables) and waits
// for it to end; true once it ran, whatever its exit status.
std::expected<void, std::string> run_installer(const std::filesystem::path& program);

// The helper's whole run: refuses at once without a release key; waits for the parent; reads
// the installer's signature file beside it; makes the private verified copy; runs it and
// removes it afterwards. 0 the installer ran, 1 refused or not started, 2 bad input; every
// refusal is one line on standard error saying why. Stale private copies of earlier installs
// are removed first.
int run_install_helper(int argc, const char* const* argv, const std::optional<PublicKey>& signing_key);

}  // namespace update_kit::release::helper
