#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace base_core::file {

// The step of an atomic write that failed.
enum class FileStage { create, names_exhausted, write, sync, close, replace, sync_folder };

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
// Permissions follow the umask (0666 & ~umask).
class AtomicFile {
public:
    static std::expected<AtomicFile, FileError> create(const std::filesystem::path& target, std::string_view prefix);
    // Temporary name "<prefix>XXXXXX<suffix>", drawing new characters on collisions up to max_attempts times.
    static std::expected<AtomicFile, FileError> create(const std::filesystem::path& target, std::string_view prefix,
                                                       std::string_view suffix, int max_attempts);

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

    const std::filesystem::path& temporary_path() const noexcept { return temp_path_; }
    const std::filesystem::path& target_path() const noexcept { return target_; }

private:
    AtomicFile(int fd, std::filesystem::path target, std::filesystem::path temp) noexcept;
    int fd_ = -1;
    std::filesystem::path target_;
    std::filesystem::path temp_path_;
};

// Whole-buffer convenience over AtomicFile.
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view prefix,
                                                     std::span<const std::byte> bytes);
std::expected<void, FileError> write_file_atomically(const std::filesystem::path& target, std::string_view prefix,
                                                     std::string_view bytes);

// Six characters of [A-Za-z0-9] from the system's random source.
std::string random_name_suffix();

}  // namespace base_core::file
