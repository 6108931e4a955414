/*
 * Checks a model file against an expected SHA-256 digest and remembers the files that passed for
 * the life of the process. A call builds a key from path, modification time, size and expected
 * digest; a known key ends the call without reading the file, otherwise the file is hashed and the
 * key added on a match. The list of keys is shared between threads under its mutex, which is not
 * held while hashing. A second function looks for an ONNX Runtime near the model and passes on
 * only success or an error.
 */
#include "demix-core/separation/verification.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "ascii.hpp"
#include "onnx-core/identity.hpp"
#include "onnx-core/path_components.hpp"
#include "onnx-core/sha256.hpp"

namespace demix_core::separation {

namespace fs = std::filesystem;
using detail::ascii_lower;

namespace {

struct VerifiedModelKey {
    fs::path path;  // canonical, or as given when it cannot be made canonical
    unsigned __int128 modified = 0;  // nanoseconds since 1970; 0 for earlier times
    std::uint64_t size = 0;
    std::string digest;  // expected digest, ASCII lower-cased

    bool operator==(const VerifiedModelKey& o) const {
        return modified == o.modified && size == o.size && digest == o.digest &&
               onnx_core::paths::same_components(path, o.path);
    }
};

// One per process; keys are only ever added.
struct VerifiedModels {
    std::mutex lock;
    std::vector<VerifiedModelKey> keys;
};

VerifiedModels& verified_models() {
    static VerifiedModels set;
    return set;
}

std::optional<VerifiedModelKey> model_key(const fs::path& path, std::string_view expected) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    VerifiedModelKey key;
    std::error_code ec;
    // The canonical form resolves symlinks and dot segments, so two spellings of one file share a
    // key.
    key.path = fs::canonical(path, ec);
    if (ec) key.path = path;
    // Widening to 128 bits before the multiplication keeps large second counts from overflowing. A
    // time of 2 s and 5 ns gives 2000000005.
    if (st.st_mtim.tv_sec >= 0)
        key.modified = static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000000000u +
                       static_cast<unsigned __int128>(st.st_mtim.tv_nsec);
    key.size = static_cast<std::uint64_t>(st.st_size);
    key.digest = ascii_lower(expected);
    return key;
}

void report_verifying(const SeparationOptions& options, float fraction) {
    report_separation_progress(options, SeparationProgress{std::nullopt, std::nullopt, fraction,
                                                           SeparationStage::VerifyingModel});
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The file's digest, read in 64 KiB chunks with the token polled before every read and once after.
std::expected<std::string, SeparationError> hash_model_file(const fs::path& path, const SeparationOptions& options) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(SeparationError::io_error(std::error_code(errno, std::generic_category())));
    onnx_core::digest::Sha256 hasher;
    std::vector<std::byte> chunk(65536);
    for (;;) {
        if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
        const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
        if (got < 0) {
            // A read interrupted by a signal starts over through the token poll, so cancelling
            // works here too.
            if (errno == EINTR) continue;
            return std::unexpected(SeparationError::io_error(std::error_code(errno, std::generic_category())));
        }
        if (got == 0) break;
        // A read may return fewer bytes than the chunk holds; only those go into the digest.
        hasher.update(std::span(chunk.data(), static_cast<std::size_t>(got)));
    }
    if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
    const auto digest = hasher.finish();
    return onnx_core::digest::hex_lower(digest);
}

}  // namespace

std::expected<void, SeparationError> verify_model_file(const fs::path& model_path, std::string_view expected_sha256,
                                                       const SeparationOptions& options) {
    // Sent before any check, so a call that fails has still reported 0.22, while 0.28 is sent only
    // on success.
    report_verifying(options, 0.22f);
    std::error_code ec;
    if (!fs::exists(model_path, ec))
        return std::unexpected(SeparationError::inference("model file does not exist: " + model_path.string()));

    // Taken before hashing: if the file is rewritten meanwhile with a new time or size, the key
    // stored below does not match the new state.
    const std::optional<VerifiedModelKey> key = model_key(model_path, expected_sha256);
    if (key) {
        VerifiedModels& set = verified_models();
        std::lock_guard guard(set.lock);
        for (const auto& k : set.keys)
            if (k == *key) {
                report_verifying(options, 0.28f);
                return {};
            }
    }

    auto actual = hash_model_file(model_path, options);
    if (!actual) return std::unexpected(actual.error());
    if (actual->size() != expected_sha256.size() || *actual != ascii_lower(expected_sha256))
        return std::unexpected(SeparationError::inference("model checksum mismatch: " + model_path.string()));

    // Reached only after the digest matched. Without a key, because stat failed, the result stands
    // but is not remembered.
    if (key) {
        VerifiedModels& set = verified_models();
        std::lock_guard guard(set.lock);
        bool present = false;
        // Searched again because the lock was free during hashing, and another thread may have
        // added the same key.
        for (const auto& k : set.keys) present = present || k == *key;
        if (!present) set.keys.push_back(*key);
    }
    report_verifying(options, 0.28f);
    return {};
}

std::expected<void, SeparationError> find_runtime_near_model(const fs::path& model_path) {
    auto bound = onnx_core::identity::bind_searched_onnx_runtime(onnx_core::identity::runtime_search_near_model(model_path));
    if (!bound) return std::unexpected(SeparationError::inference(bound.error().message()));
    return {};
}

}  // namespace demix_core::separation
