#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace base_core::file {

// The step of an atomic write that failed.
// read_only: the target exists and may not be written (no write permission bit, or none for us).
enum class FileStage { create, names_exhausted, write, sync, close, replace, sync_folder, read_only };

struct FileError {
    std::string message;  // one English line, e.g. "cannot create temporary file for /x/y: No space left on device"
    int error_number = 0;
    FileStage stage = FileStage::create;
    std::filesystem::path path{};  // the temporary file a failed create or write worked on
    const std::string& describe() const noexcept { return message; }
};

// A file being written beside its target under "<prefix>XXXXXX" (random [A-Za-z0-9]).
// commit() fsyncs it, renames it over the target and fsyncs the folder; until then the
// target is untouched, and on failure or destruction the temporary file is removed.
// A target that is a symbolic link is written through: the file it leads to is replaced, beside
// itself, and the link stays. A target the user has made read-only is refused (FileStage::read_only).
// A new target gets the umask's permissions (0666 & ~umask); a replaced one keeps its mode,
// and its owner and group where the system allows. The writer holds an advisory lock (flock)
// on the temporary file until it is published or dropped.
class AtomicFile {
public:
    static std::expected<AtomicFile, FileError> create(const std::filesystem::path& target, std::string_view prefix);
    // Temporary name "<prefix>XXXXXX<suffix>", drawing new characters on collisions up to max_attempts times.
    static std::expected<AtomicFile, FileError> create(const std::filesystem::path& target, std::string_view prefix,
                                                       std::string_view suffix, int max_attempts);
    // An unnamed file (O_TMPFILE) in the target's folder, so a crash while writing leaves
    // nothing behind; commit() links it as the target when there is none yet, or else as
    // "<prefix>XXXXXX<suffix>" renamed onto the target. Falls back to create() where the file
    // system has no unnamed files.
    static std::expected<AtomicFile, FileError> create_unnamed(const std::filesystem::path& target,
                                                               std::string_view prefix, std::string_view suffix);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    std::expected<void, FileError> write(std::span<const std::byte> bytes);
    std::expected<void, FileError> write(std::string_view bytes);
    std::expected<void, FileError> commit();
    // Drops the temporary file, leaving the target as it was.
    void abandon() noexcept;

    // The temporary file's name; empty while an unnamed file is being written.
    const std::filesystem::path& temporary_path() const noexcept { return temp_path_; }
    // A path that opens the file being written, named or not ("/proc/self/fd/N" for an unnamed one).
    std::filesystem::path access_path() const;
    // The file being replaced: the target, or the end of the symbolic links it names.
    const std::filesystem::path& target_path() const noexcept { return target_; }
    bool is_unnamed() const noexcept { return unnamed_; }

private:
    AtomicFile(int fd, std::filesystem::path target, std::filesystem::path temp) noexcept;
    static std::expected<AtomicFile, FileError> create_resolved(const std::filesystem::path& target,
                                                                std::string_view prefix, std::string_view suffix,
                                                                int max_attempts);
    std::expected<void, FileError> link_unnamed();
    std::expected<void, FileError> finish_commit();
    int fd_ = -1;
    std::filesystem::path target_;
    std::filesystem::path temp_path_;
    bool unnamed_ = false;
    std::string prefix_, suffix_;  // the name an unnamed file gets at commit
};

// The cause of a failed write in plain words: "the file is read-only", "the disk is full", ...
std::string plain_cause(const FileError& error);

// The file a write to `target` lands on: the end of its chain of symbolic links (a dangling link
// gives the path it points at), or `target` itself. Fails with ELOOP on a loop.
std::expected<std::filesystem::path, int> resolve_write_target(const std::filesystem::path& target);

// Whole-buffer convenience over AtomicFile.
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view prefix,
                                                     std::span<const std::byte> bytes);
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view prefix,
                                                     std::string_view bytes);

// Six characters of [A-Za-z0-9] from the system's random source.
std::string random_name_suffix();

// The shape of a temporary name this program makes: prefix, a random part, suffix.
struct TemporaryNamePattern {
    enum class Random { six_characters, uuid };  // random_name_suffix() or a lowercase version-4 UUID
    std::string_view prefix;
    Random random = Random::six_characters;
    std::string_view suffix;
    bool matches(std::string_view name) const noexcept;
};

// Calls `visit` for each entry of the folder whose name matches one of the patterns and that
// this user owns, with the folder's descriptor, the entry's lstat and its age (now - mtime).
void for_each_own_entry(const std::filesystem::path& folder, std::span<const TemporaryNamePattern> patterns,
                        const std::function<void(int folder_fd, const char* name, const struct stat& st,
                                                 std::chrono::seconds age)>& visit);

// A temporary of ours that nobody holds locked is a killed writer's once it has not changed
// for this long (the pause only covers the moment between creating a file and locking it).
inline constexpr std::chrono::seconds unlocked_temporary_grace{5};

// Removes files of the folder left by an earlier run that was killed: only regular files whose
// names match one of the patterns exactly and owned by this user; each either unchanged for
// `min_age` (files of writers that take no lock), or unchanged for unlocked_temporary_grace
// with no writer holding its lock. Best effort: what cannot be read or removed stays.
// Returns how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::span<const TemporaryNamePattern> patterns,
                                     std::chrono::seconds min_age = std::chrono::hours(1));

}  // namespace base_core::file
