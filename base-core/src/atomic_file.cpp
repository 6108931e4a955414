/*
 * Replaces a file in one step: bytes go into a temporary file in the target's folder, are synced,
 * and then take the target's name by link or rename, so readers see the old content or the new.
 * Creation first resolves symbolic links and refuses read-only targets, then come any number of
 * writes and one commit. An open descriptor marks a file still in progress; dropping or failing it
 * removes the temporary. Writers hold a lock on their file, and the sweep at the end uses that
 * lock and the file's age to tell leftovers from work in progress.
 */
#include "base-core/atomic_file.hpp"

#include "base-core/os_error_text.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace base_core::file {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kMaxNameAttempts = 100;

// Takes the error number as an argument, so a caller must pass errno before any further system
// call can change it.
FileError error_of(std::string_view what, const std::filesystem::path& path, int err, FileStage stage) {
    return FileError{std::string(what) + " " + printable_path(path) + ": " + std::strerror(err), err, stage};
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
    // A bare "notes.txt" has an empty parent, which open would refuse; "." stands for the current
    // folder.
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Held while the file is written: a sweep that can take the lock knows its writer is gone.
void hold_writer_lock(int fd) noexcept { (void)::flock(fd, LOCK_EX | LOCK_NB); }

// A save over an existing file keeps who owns it and who may read it; a new file gets the
// umask's mode. Ownership is kept where the system lets us (the group, mostly); set-id bits
// are kept only with it.
void keep_target_mode(int fd, const std::filesystem::path& target) noexcept {
    struct stat st {};
    // With no regular file at the target there is nothing to carry over, and the mode given at
    // creation stays.
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    struct stat own {};
    if (::fstat(fd, &own) != 0) return;
    mode_t mode = st.st_mode & 07777;
    // Ownership goes before the mode, because a change of owner can clear the set-id bits that
    // fchmod is to put back.
    if (own.st_uid != st.st_uid || own.st_gid != st.st_gid) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
            // A set-id bit would otherwise act for a different owner than before: 04755 becomes
            // 0755 here.
            mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        }
    }
    (void)::fchmod(fd, mode);
}

bool fsync_folder(const std::filesystem::path& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    // errno is read here, before close can overwrite it.
    const bool ok = ::fsync(dfd) == 0 || errno == EINVAL;  // some filesystems cannot sync folders
    ::close(dfd);
    return ok;
}

// A direct write would be refused: no write bit at all (even for root, as editors treat it),
// or none that lets this user write.
bool target_is_read_only(const std::filesystem::path& target) noexcept {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Mode 0444 has none of the three write bits, so it counts as read-only whoever asks.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    // Only EACCES counts; other failures, such as a read-only file system, are left for the later
    // open to report.
    return ::access(target.c_str(), W_OK) != 0 && errno == EACCES;
}

// The resolved target, or the error that ends the create.
std::expected<std::filesystem::path, FileError> checked_target(const std::filesystem::path& target) {
    auto resolved = resolve_write_target(target);
    // The message names the path as the caller gave it, not the link at which resolving stopped.
    if (!resolved) return std::unexpected(error_of("cannot resolve", target, resolved.error(), FileStage::create));
    if (target_is_read_only(*resolved)) {
        return std::unexpected(FileError{"cannot replace " + printable_path(target) + ": the file is read-only", EACCES,
                                         FileStage::read_only, target});
    }
    return std::move(*resolved);
}

}  // namespace

// Follows symbolic links by hand, so that the file behind a link is replaced and the link itself
// stays. A chain of 39 links still resolves, as the fortieth look finds the file; a longer chain
// or a loop ends in ELOOP.
std::expected<std::filesystem::path, int> resolve_write_target(const std::filesystem::path& target) {
    std::filesystem::path at = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A path that cannot be examined is returned as it stands, so a new file, or a link to a
        // file not there yet, resolves to the place where it will be created.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        // One byte more than the reported length shows whether the link grew: for length 10 the
        // buffer has 11, and a result of 11 means the text may be cut off. Links that report size
        // 0 get 256 bytes.
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) return std::unexpected(errno);
        if (static_cast<std::size_t>(n) >= link.size()) return std::unexpected(ENAMETOOLONG);  // changed under us
        link.resize(static_cast<std::size_t>(n));
        const std::filesystem::path next(link);
        // A relative link counts from the folder that holds it: /a/b/link pointing to ../c gives
        // /a/b/../c.
        at = next.is_absolute() ? next : folder_of(at) / next;
    }
    return std::unexpected(ELOOP);
}

// Two stages are answered before the error number is looked at, since their EACCES and EEXIST
// would give a less exact cause.
std::string plain_cause(const FileError& error) {
    if (error.stage == FileStage::read_only) return "the file is read-only";
    if (error.stage == FileStage::names_exhausted) return "too many temporary files exist in the folder";
    return plain_os_error(error.error_number);
}

// Six letters or digits, about 57 billion combinations, so a clash is rare; callers still try
// again when a name is taken.
std::string random_name_suffix() {
    std::string out;
    while (out.size() < 6) {
        unsigned char bytes[16];
        const ssize_t got = ::getrandom(bytes, sizeof bytes, 0);
        if (got <= 0) continue;  // EINTR; the call does not fail otherwise for small sizes
        // Byte 65 gives 65 % 62 = 3, so 'D', and 247 gives 61, so '9'. Bytes left over after the
        // sixth character are dropped.
        for (ssize_t i = 0; i < got && out.size() < 6; ++i) {
            // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
            if (bytes[i] < 248) out.push_back(kAlphabet[bytes[i] % kAlphabet.size()]);
        }
    }
    return out;
}

// Takes over the descriptor; an empty temp means that the file has no name yet.
AtomicFile::AtomicFile(int fd, std::filesystem::path target, std::filesystem::path temp) noexcept
    : fd_(fd), target_(std::move(target)), temp_path_(std::move(temp)) {}

std::expected<AtomicFile, FileError> AtomicFile::create(const std::filesystem::path& target, std::string_view prefix) {
    return create(target, prefix, "", kMaxNameAttempts);
}

std::expected<AtomicFile, FileError> AtomicFile::create(const std::filesystem::path& target, std::string_view prefix,
                                                        std::string_view suffix, int max_attempts) {
    auto checked = checked_target(target);
    if (!checked) return std::unexpected(checked.error());
    // The resolved path is handed on, so the temporary lands beside the real file and not beside a
    // link to it.
    return create_resolved(*checked, prefix, suffix, max_attempts);
}

// Expects a target that checked_target has passed. With max_attempts of zero or less it opens
// nothing and reports names_exhausted.
std::expected<AtomicFile, FileError> AtomicFile::create_resolved(const std::filesystem::path& target,
                                                                 std::string_view prefix, std::string_view suffix,
                                                                 int max_attempts) {
    // The same folder as the target, because rename cannot move a file from one file system to
    // another.
    const std::filesystem::path folder = folder_of(target);
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        std::filesystem::path temp = folder / (std::string(prefix) + random_name_suffix() + std::string(suffix));
        // O_EXCL makes an existing name fail, even a dangling link, so no other file is ever
        // opened for writing here.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            hold_writer_lock(fd);
            return AtomicFile(fd, target, std::move(temp));
        }
        // Saved at once, as building the error text may change errno.
        const int err = errno;
        if (err != EEXIST) {
            FileError e = error_of("cannot create temporary file for", target, err, FileStage::create);
            e.path = std::move(temp);
            return std::unexpected(std::move(e));
        }
    }
    return std::unexpected(error_of("cannot create temporary file for", target, EEXIST, FileStage::names_exhausted));
}

// Like create, but the file has no name while it is written, so a crash in that time leaves
// nothing to sweep up. Prefix and suffix are kept for commit, which may need a temporary name.
std::expected<AtomicFile, FileError> AtomicFile::create_unnamed(const std::filesystem::path& target,
                                                                std::string_view prefix, std::string_view suffix) {
    auto checked = checked_target(target);
    if (!checked) return std::unexpected(checked.error());
    const std::filesystem::path folder = folder_of(*checked);
    // Opened without O_EXCL, which together with O_TMPFILE would forbid linking the file into the
    // folder later.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        // Only "this file system cannot": every other failure is the folder's and is reported.
        if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
            return create_resolved(*checked, prefix, suffix, kMaxNameAttempts);
        }
        FileError e = error_of("cannot create temporary file for", *checked, err, FileStage::create);
        e.path = folder;
        return std::unexpected(std::move(e));
    }
    hold_writer_lock(fd);  // the name it gets at commit is locked with it
    // From here the object owns the descriptor and closes it on every way out.
    AtomicFile file(fd, *checked, {});
    file.unnamed_ = true;
    file.prefix_ = prefix;
    file.suffix_ = suffix;
    return file;
}

// A path through which the file can be opened while it is being written. The /proc form means
// something only inside this process and while the descriptor is open.
std::filesystem::path AtomicFile::access_path() const {
    if (unnamed_ && fd_ >= 0) return "/proc/self/fd/" + std::to_string(fd_);
    return temp_path_;
}

// The source is left with descriptor -1, the closed state, so its destructor neither closes nor
// unlinks what has moved here.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      unnamed_(other.unnamed_),
      prefix_(std::move(other.prefix_)),
      suffix_(std::move(other.suffix_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        // An uncommitted file held here is discarded first; otherwise its descriptor and its
        // temporary name would be left behind.
        abandon();
        fd_ = std::exchange(other.fd_, -1);
        target_ = std::move(other.target_);
        temp_path_ = std::move(other.temp_path_);
        unnamed_ = other.unnamed_;
        prefix_ = std::move(other.prefix_);
        suffix_ = std::move(other.suffix_);
    }
    return *this;
}

AtomicFile::~AtomicFile() { abandon(); }

// Does nothing once the descriptor is gone. That check matters after a commit: temp_path_ still
// holds the old name, which another writer may have taken since. Callers build their error before
// calling this, as close and unlink can change errno.
void AtomicFile::abandon() noexcept {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

// Gives the unnamed file its temporary name, just before it replaces the target.
std::expected<void, FileError> AtomicFile::link_unnamed() {
    // AT_SYMLINK_FOLLOW below makes linkat go through this /proc entry to the open file rather
    // than link the entry itself.
    const std::string from = "/proc/self/fd/" + std::to_string(fd_);
    const std::filesystem::path folder = folder_of(target_);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::filesystem::path temp = folder / (prefix_ + random_name_suffix() + suffix_);
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            // Once set, abandon removes this name too.
            temp_path_ = std::move(temp);
            return {};
        }
        if (errno != EEXIST) {
            const FileError err = error_of("cannot replace", target_, errno, FileStage::replace);
            abandon();
            return std::unexpected(err);
        }
    }
    const FileError err = error_of("cannot replace", target_, EEXIST, FileStage::names_exhausted);
    abandon();
    return std::unexpected(err);
}

// Writes all bytes or fails; an empty span succeeds without a system call. Any failure while
// writing discards the whole file, so later writes and commit answer EBADF.
std::expected<void, FileError> AtomicFile::write(std::span<const std::byte> bytes) {
    if (fd_ < 0) return std::unexpected(FileError{"write to a closed file " + printable_path(target_), EBADF, FileStage::write});
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            // Interrupted before any byte was taken, so the same range is tried again.
            if (errno == EINTR) continue;
            // An unnamed file is named by the folder it is written in.
            const std::filesystem::path written = temp_path_.empty() ? folder_of(target_) : temp_path_;
            FileError err = error_of("cannot write", written, errno, FileStage::write);
            err.path = written;
            abandon();
            return std::unexpected(err);
        }
        // write may take less than asked: of 10 bytes it may take 4, and the next round starts at
        // the fifth with 6 left.
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, FileError> AtomicFile::write(std::string_view bytes) {
    return write(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// Publishes the file; afterwards the object is closed, whether this succeeds or not. The content
// is synced before the name changes, or a crash could leave the target's name on a file whose data
// never reached the disk.
std::expected<void, FileError> AtomicFile::commit() {
    if (fd_ < 0) return std::unexpected(FileError{"commit of a closed file " + printable_path(target_), EBADF, FileStage::sync});
    if (::fsync(fd_) != 0) {
        const FileError err = error_of("cannot sync", unnamed_ ? target_ : temp_path_, errno, FileStage::sync);
        abandon();
        return std::unexpected(err);
    }
    // Has to come before the rename, while the old file whose owner and mode are copied still
    // stands at the target.
    keep_target_mode(fd_, target_);
    if (unnamed_) {
        // Onto a new target the unnamed file is linked as the target itself: no name of its
        // own ever exists to be left behind. Replacing a file needs one (link, then rename).
        const std::string from = "/proc/self/fd/" + std::to_string(fd_);
        // linkat never replaces an existing name, so EEXIST itself tells that there is a file to
        // replace, with no gap between a check and the link.
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return finish_commit();
        if (errno != EEXIST) {
            const FileError err = error_of("cannot replace", target_, errno, FileStage::replace);
            abandon();
            return std::unexpected(err);
        }
        // On failure link_unnamed has already discarded the file.
        if (auto linked = link_unnamed(); !linked) return linked;
    }
    // Renamed while still open, so the writer's lock covers the temporary name to the end.
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        const FileError err = error_of("cannot replace", target_, errno, FileStage::replace);
        ::close(std::exchange(fd_, -1));
        ::unlink(temp_path_.c_str());
        return std::unexpected(err);
    }
    return finish_commit();
}

// Closes the published file and makes its name durable.
std::expected<void, FileError> AtomicFile::finish_commit() {
    // The descriptor is set to -1 before the result is known, so it is not closed twice. The
    // target already has its new content here; an error from this method does not bring the old
    // one back.
    if (::close(std::exchange(fd_, -1)) != 0) {
        return std::unexpected(error_of("cannot close", target_, errno, FileStage::close));
    }
    // The name is an entry of the folder, so syncing the file alone does not make sure that the
    // rename outlasts a crash.
    if (!fsync_folder(folder_of(target_))) {
        return std::unexpected(error_of("cannot sync folder of", target_, errno, FileStage::sync_folder));
    }
    return {};
}

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view prefix,
                                                     std::span<const std::byte> bytes) {
    auto file = AtomicFile::create(target, prefix);
    if (!file) return std::unexpected(file.error());
    // A failed write has already removed the temporary, so the error can simply be passed on.
    if (auto w = file->write(bytes); !w) return w;
    return file->commit();
}

std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view prefix,
                                                     std::string_view bytes) {
    return write_file_atomically(target, prefix, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

namespace {

// Plain ASCII ranges, independent of the locale and matching the characters of kAlphabet.
bool is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Takes the form 8-4-4-4-12 with lower-case hex digits; capitals fail, and the version digits are
// not checked.
bool is_uuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !is_lower_hex(s[i])) return false;
    }
    return true;
}

}  // namespace

bool TemporaryNamePattern::matches(std::string_view name) const noexcept {
    // The length test stops prefix and suffix from sharing characters: with "ab" and "ba" the name
    // "aba" passes the first two tests, but 3 is less than 4, and the subtraction below would wrap
    // around.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() < prefix.size() + suffix.size()) return false;
    const std::string_view random = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (this->random == Random::uuid) return is_uuid(random);
    // The shape random_name_suffix produces; the two must change together.
    return random.size() == 6 && std::all_of(random.begin(), random.end(), is_alnum);
}

// Calls visit for each entry that fits a pattern and belongs to the effective user. A folder that
// cannot be opened counts as empty. The descriptor and the name are lent for the call only:
// readdir may reuse the name's memory, and closedir ends the descriptor.
void for_each_own_entry(const std::filesystem::path& folder, std::span<const TemporaryNamePattern> patterns,
                        const std::function<void(int folder_fd, const char* name, const struct stat& st,
                                                 std::chrono::seconds age)>& visit) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    // On success the stream owns dfd and closedir closes it; on failure it is still ours to close.
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return;
    }
    const auto now = std::chrono::system_clock::now();
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!std::any_of(patterns.begin(), patterns.end(), [&](const auto& p) { return p.matches(name); })) continue;
        struct stat st {};
        // A link is judged as itself, not by what it points to. An entry that vanished since
        // readdir is skipped.
        if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me) continue;
        const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
        // Age counts from the last change of content and is negative for a file dated in the
        // future.
        visit(dfd, entry->d_name, st, std::chrono::duration_cast<std::chrono::seconds>(now - changed));
    }
    ::closedir(dir);
}

// Sorts by age: below the smaller of min_age and the grace time a file is kept, from there up to
// min_age it goes only if its lock is free, and from min_age on it goes whatever its lock says.
// Returns how many names were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::span<const TemporaryNamePattern> patterns, std::chrono::seconds min_age) {
    std::size_t removed = 0;
    for_each_own_entry(folder, patterns, [&](int dfd, const char* name, const struct stat& st, std::chrono::seconds age) {
        if (!S_ISREG(st.st_mode)) return;
        // Leaves a new file alone, as its writer takes the lock a moment after creating it. If
        // min_age is the shorter of the two, the lock branch below is never reached.
        if (age < std::min<std::chrono::seconds>(min_age, unlocked_temporary_grace)) return;
        if (age < min_age) {
            // Younger than min_age: only when no writer holds its lock any more.
            const int fd = ::openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            struct stat open_st {};
            // The name may have passed to another file between the stat and the open; device and
            // inode show whether it is still the one whose age was judged.
            const bool same = ::fstat(fd, &open_st) == 0 && open_st.st_ino == st.st_ino && open_st.st_dev == st.st_dev;
            const bool free = same && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            // Unlinked while our lock is held; closing the descriptor then releases the lock.
            if (free && ::unlinkat(dfd, name, 0) == 0) ++removed;
            ::close(fd);
            return;
        }
        if (::unlinkat(dfd, name, 0) == 0) ++removed;
    });
    return removed;
}

}  // namespace base_core::file
