#include "update-kit/release/install_launch.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "update-kit/release/cache.hpp"

extern char** environ;

namespace update_kit::release {
namespace {

bool is_ours(std::string_view entry) {
    for (const std::string_view name : {"CORVANE_UPDATE_PARENT=", "CORVANE_UPDATE_INSTALLER=", "CORVANE_UPDATE_SHA="}) {
        if (entry.starts_with(name)) return true;
    }
    return false;
}

}  // namespace

std::filesystem::path default_install_helper() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Unknown when the program cannot find itself: a bare name would be run from the current folder.
    if (ec || !self.is_absolute()) return {};
    return self.parent_path() / install_helper_name;
}

std::expected<void, std::string> launch_installer(const std::filesystem::path& helper,
                                                  const std::filesystem::path& installer, const Download& download,
                                                  const std::optional<PublicKey>& signing_key) {
    if (!signing_key) return std::unexpected(std::string(no_signing_key_message));
    // posix_spawn takes a relative name from the current folder, which is not where the helper is.
    if (!helper.is_absolute()) {
        return std::unexpected(std::string(std::strerror(ENOENT)) + " (os error " + std::to_string(ENOENT) + ")");
    }
    if (!verify_saved_installer(installer, download)) {
        return std::unexpected(std::string(installer_failed_verification_message));
    }
    const auto signature = read_signature_file(signature_path_of(installer));
    if (!signature) {
        return std::unexpected(signature.error() == not_signed_message ? signature.error()
                                                                       : std::string(bad_signature_message));
    }
    // The saved bytes were just checked against the record's digest; the statement binds that
    // digest to this release's name and size.
    if (!release_signature_matches(*signing_key, *signature, download.fileName, download.size, download.sha256)) {
        return std::unexpected(std::string(bad_signature_message));
    }
    std::vector<std::string> ours = {"CORVANE_UPDATE_PARENT=" + std::to_string(::getpid()),
                                     "CORVANE_UPDATE_INSTALLER=" + installer.string(),
                                     "CORVANE_UPDATE_SHA=" + download.sha256};
    std::vector<char*> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (!is_ours(*e)) env.push_back(*e);
    }
    for (std::string& entry : ours) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string program = helper.string();
    std::string size = std::to_string(download.size);
    char* argv[] = {program.data(), size.data(), nullptr};

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own: closing the program's terminal does not end the helper.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv, env.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
    return {};
}

}  // namespace update_kit::release
