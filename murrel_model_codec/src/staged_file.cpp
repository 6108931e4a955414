#include "murrel_model_codec/staged_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace murrel_model_codec::file {
namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-model-";

}  // namespace

StagedFile::StagedFile(UniqueFd folder, UniqueFd fd, std::string name, std::string temp_name, bool unnamed) noexcept
    : folder_(std::move(folder)),
      fd_(std::move(fd)),
      name_(std::move(name)),
      temp_name_(std::move(temp_name)),
      unnamed_(unnamed),
      temp_name_exists_(!unnamed) {}

StagedFile::~StagedFile() {
    if (temp_name_exists_ && folder_) (void)::unlinkat(folder_.get(), temp_name_.c_str(), 0);
}

std::expected<StagedFile, Fault> StagedFile::create(const std::string& target, Staging staging) {
    const std::size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    if (name.empty() || name == "." || name == "..") return std::unexpected(Fault{"no file name in " + target});

    UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd) return std::unexpected(system_fault("cannot open folder " + folder));

    // The process id keeps restores by different processes to one target apart.
    std::string temp_name = name + std::string(kTemporaryInfix) + std::to_string(::getpid());

    if (staging == Staging::unnamed_if_possible) {
        UniqueFd fd(::openat(folder_fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (fd) return StagedFile(std::move(folder_fd), std::move(fd), std::move(name), std::move(temp_name), true);
        // The filesystem has no unnamed files: fall through to a named one.
    }
    UniqueFd fd(::openat(folder_fd.get(), temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) return std::unexpected(system_fault("cannot create " + folder + temp_name));
    return StagedFile(std::move(folder_fd), std::move(fd), std::move(name), std::move(temp_name), false);
}

bool StagedFile::target_exists() const noexcept {
    struct stat st{};
    return ::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::expected<void, Fault> StagedFile::sync() {
    if (::fsync(fd_.get()) != 0) return std::unexpected(system_fault("cannot sync " + temp_name_));
    return {};
}

std::expected<void, Fault> StagedFile::sync_folder() {
    // Some filesystems cannot sync a folder; the entry is as durable as they make it.
    if (::fsync(folder_.get()) != 0 && errno != EINVAL) return std::unexpected(system_fault("cannot sync folder"));
    return {};
}

std::expected<void, Fault> StagedFile::link_unnamed_as(const std::string& name) {
    if (::linkat(fd_.get(), "", folder_.get(), name.c_str(), AT_EMPTY_PATH) == 0) return {};
    // Linking a descriptor directly needs a capability; the /proc path does not.
    if (errno == ENOENT || errno == EPERM) {
        char proc_path[64];
        std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd_.get());
        if (::linkat(AT_FDCWD, proc_path, folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    }
    return std::unexpected(system_fault("cannot link as " + name));
}

std::expected<void, Fault> StagedFile::publish_new() {
    if (unnamed_) {
        if (auto linked = link_unnamed_as(name_); !linked) return linked;
    } else if (::renameat2(folder_.get(), temp_name_.c_str(), folder_.get(), name_.c_str(), RENAME_NOREPLACE) == 0) {
        temp_name_exists_ = false;
    } else {
        if (errno != EINVAL) return std::unexpected(system_fault("cannot publish " + name_));
        // No exclusive rename here: a hard link refuses an existing name just as well.
        if (::linkat(folder_.get(), temp_name_.c_str(), folder_.get(), name_.c_str(), 0) != 0)
            return std::unexpected(system_fault("cannot publish " + name_));
        (void)::unlinkat(folder_.get(), temp_name_.c_str(), 0);
        temp_name_exists_ = false;
    }
    return sync_folder();
}

std::expected<void, Fault> StagedFile::publish_replacing() {
    if (unnamed_) {
        // No call links a file over an existing name, so it passes through the temporary name.
        if (auto linked = link_unnamed_as(temp_name_); !linked) return linked;
        temp_name_exists_ = true;
    }
    if (::renameat(folder_.get(), temp_name_.c_str(), folder_.get(), name_.c_str()) != 0)
        return std::unexpected(system_fault("cannot publish " + name_));
    temp_name_exists_ = false;
    return sync_folder();
}

}  // namespace murrel_model_codec::file
