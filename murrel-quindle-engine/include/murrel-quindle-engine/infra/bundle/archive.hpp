#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "murrel-quindle-engine/infra/bundle/format.hpp"

struct zip;
struct zip_file;

namespace murrel_quindle_engine::infra::bundle {

// An archive opened read-only with consistency checks. Entries are only streamed, never
// extracted to disk.
class BundleArchive {
public:
    explicit BundleArchive(zip* archive) noexcept : archive_(archive) {}
    BundleArchive(BundleArchive&& other) noexcept;
    BundleArchive& operator=(BundleArchive&& other) noexcept;
    ~BundleArchive();

    zip* handle() const noexcept { return archive_; }

private:
    zip* archive_ = nullptr;
};

// The expanded data of one entry, decompressed as it is read (stored, deflate, bzip2, zstd).
class EntryStream {
public:
    ~EntryStream();
    EntryStream(EntryStream&&) noexcept;
    EntryStream& operator=(EntryStream&&) noexcept;

    std::uint64_t declared_size() const noexcept { return declared_size_; }
    // Up to out.size() bytes; 0 at the end of the data.
    std::expected<std::size_t, Failure> read(std::span<std::byte> out);

    struct State;

private:
    friend std::expected<EntryStream, Failure> open_entry_stream(const BundleArchive&, std::string_view);
    EntryStream(std::unique_ptr<State> state, std::uint64_t declared) noexcept;
    std::unique_ptr<State> state_;
    std::uint64_t declared_size_ = 0;
};

// A read-only descriptor of a regular file; "'<path>' is not a regular file." for anything
// else (a FIFO, a device, a folder), and the system's text when it cannot be opened.
std::expected<int, Failure> open_project_input(const std::string& path);

// The system's text when the file cannot be opened; "Invalid Murrel Quindle project bundle: "
// and the archive reader's text when it is no readable archive.
std::expected<BundleArchive, Failure> open_bundle_archive(const std::string& path);

// Entry names with their expanded sizes, after the count, name, size, method and encryption
// checks.
std::expected<std::map<std::string, std::uint64_t>, Failure> validate_bundle_entries(const BundleArchive& archive);

// The archive reader's text when no such entry exists.
std::expected<EntryStream, Failure> open_entry_stream(const BundleArchive& archive, std::string_view name);

}  // namespace murrel_quindle_engine::infra::bundle
