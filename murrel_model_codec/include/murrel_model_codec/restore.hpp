#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "murrel_model_codec/codec_error.hpp"
#include "murrel_model_codec/sha256.hpp"
#include "murrel_model_codec/staged_file.hpp"

namespace murrel_model_codec::restore {

// The length and digest a file must have, given on the command line.
struct ExpectedContent {
    std::uint64_t size = 0;
    digest::Sha256Digest sha256{};
};

// The memory a check or restore works in: the read, decode and unshuffle buffers and the
// decoder. A caller that handles many files in one process can keep one for all of them.
class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(Workspace&&) noexcept;
    Workspace& operator=(Workspace&&) noexcept;
    // False when an allocation failed; operations given such a workspace fail with "out of memory".
    explicit operator bool() const noexcept;

    struct Parts;
    Parts& parts() noexcept { return *parts_; }

private:
    std::unique_ptr<Parts> parts_;
};

// Reads `fd` to its end: it must be exactly `expected.size` bytes with that digest.
std::expected<void, Fault> hash_file_exact(int fd, const ExpectedContent& expected, Workspace& work);

// Decodes the one frame in `packed_fd` (window at most 8 MiB, nothing after it) and passes
// each decoded block to unshuffle_hash_write; the decoded length must be exactly `size`.
std::expected<void, Fault> restore_stream(int packed_fd, std::uint64_t size, digest::Sha256& sha, int out_fd,
                                          Workspace& work);

// Unshuffles one block into `scratch`, adds it to `sha` and writes it whole to `out_fd`.
std::expected<void, Fault> unshuffle_hash_write(std::span<const std::byte> block, std::span<std::byte> scratch,
                                                digest::Sha256& sha, int out_fd);

// Checks the packed file itself against a length and digest. Writes nothing.
std::expected<void, CodecError> verify_packed(const std::string& packed, const ExpectedContent& expected);
std::expected<void, CodecError> verify_packed(const std::string& packed, const ExpectedContent& expected,
                                              Workspace& work);

// Restores `packed` to `dst`. `dst` appears (or is replaced in one step) only after the whole
// content has been decoded, checked against `expected` and synced; on failure no temporary
// file remains and an existing `dst` is left as it was.
std::expected<void, CodecError> restore_model(const std::string& packed, const std::string& dst,
                                              const ExpectedContent& expected,
                                              file::Staging staging = file::Staging::unnamed_if_possible);
std::expected<void, CodecError> restore_model(const std::string& packed, const std::string& dst,
                                              const ExpectedContent& expected, Workspace& work,
                                              file::Staging staging = file::Staging::unnamed_if_possible);

}  // namespace murrel_model_codec::restore
