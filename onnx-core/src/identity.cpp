/*
 * Finds an ONNX Runtime library, records its canonical path, size and SHA-256, and ties the
 * process to that one file. A searched bind goes through locate, observe, verify and latch in that
 * order. The latch is a single process-wide record behind a mutex: the first attempt to reach it
 * fixes the path, and once a library is bound, only an equal identity is accepted. Failures to
 * size or read the file come back as Io errors, the others as Unavailable.
 */
#include "onnx-core/identity.hpp"

#include <array>
#include <exception>
#include <mutex>

#include "file_read.hpp"
#include "onnx-core/path_components.hpp"
#include "onnx-core/sha256.hpp"
#include "runtime_library.hpp"

namespace onnx_core::identity {

namespace fs = std::filesystem;

namespace {

// The 64 digits spell the 32 bytes of a SHA-256. Capitals are refused because digests are compared
// as text with the output of hex_lower.
bool is_lower_hex_digest(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// One per process, never reset: the first bind attempt commits the process to a path.
struct RuntimeLatch {
    // Guards the fields below and stays held during the load itself, so two threads cannot load at
    // once.
    std::mutex lock;
    // Once set, every later bind is refused, since an exception may have left the other fields
    // half updated.
    bool poisoned = false;
    // Set only after a load has succeeded and its runtime was published.
    std::optional<ExactRuntimeIdentity> bound;
    // Set before the first load and kept if that load fails: a retry may use the same path but no
    // other.
    std::optional<fs::path> latched_path;
    std::uint64_t load_attempts = 0;
};

RuntimeLatch& process_latch() {
    static RuntimeLatch latch;
    return latch;
}

// Marks the latch poisoned when its holder leaves by an exception.
class PoisonOnUnwind {
public:
    // Keeps the count of exceptions in flight at the start. If the guard is created during another
    // unwinding, the count is 1, and a normal exit still sees 1 and does not poison; a new
    // exception escaping makes it 2.
    explicit PoisonOnUnwind(RuntimeLatch& latch) : latch_(latch), exceptions_(std::uncaught_exceptions()) {}
    ~PoisonOnUnwind() {
        if (std::uncaught_exceptions() > exceptions_) latch_.poisoned = true;
    }
    PoisonOnUnwind(const PoisonOnUnwind&) = delete;
    PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;

private:
    RuntimeLatch& latch_;
    int exceptions_;
};

// Expects the caller to hold the latch's lock. Exceptions from the loader become ordinary errors
// here and so do not poison the latch.
std::expected<void, ModelRuntimeError> load_exact_runtime_library(RuntimeLatch& latch, const ExactRuntimeIdentity& identity) {
    const std::string path = identity.path().string();
    // Counted before the call, so loads that fail or throw are included.
    ++latch.load_attempts;
    std::expected<runtime::detail::LoadOutcome, std::string> outcome;
    try {
        outcome = runtime::detail::load_runtime_library(identity.path());
    } catch (const std::exception& e) {
        const std::string what = e.what();
        return std::unexpected(ModelRuntimeError::unavailable("ONNX Runtime panicked while loading exact library " + path +
                                                              ": " + (what.empty() ? "non-string panic payload" : what)));
    } catch (...) {
        return std::unexpected(ModelRuntimeError::unavailable("ONNX Runtime panicked while loading exact library " + path +
                                                              ": non-string panic payload"));
    }
    if (!outcome)
        return std::unexpected(
            ModelRuntimeError::unavailable("ONNX Runtime failed to load exact library " + path + ": " + outcome.error()));
    // A load that did not create the runtime's state itself is refused: nothing is published or
    // marked as bound, while the path stays latched.
    if (!outcome->created)
        return std::unexpected(ModelRuntimeError::unavailable(
            "ONNX Runtime was initialized outside the exact runtime boundary before " + path));
    // Publishing comes first, so that bound, which lets later binds succeed at once, is never set
    // for an unpublished runtime.
    runtime::detail::publish_bound_runtime(outcome->runtime);
    latch.bound = identity;
    return {};
}

std::expected<void, ModelRuntimeError> latch_exact_runtime(const ExactRuntimeIdentity& identity) {
    RuntimeLatch& latch = process_latch();
    std::lock_guard guard(latch.lock);
    if (latch.poisoned)
        return std::unexpected(ModelRuntimeError::unavailable("exact ONNX Runtime ownership lock was poisoned"));
    // Declared after the lock guard and thus destroyed before it, so the poisoned flag is written
    // while the lock is still held.
    PoisonOnUnwind poison(latch);
    if (latch.bound) {
        // Binding the same identity again succeeds without another load.
        if (*latch.bound == identity) return {};
        return std::unexpected(ModelRuntimeError::unavailable("ONNX Runtime is already bound to " +
                                                              latch.bound->path().string() +
                                                              "; refusing different exact library " +
                                                              identity.path().string()));
    }
    // Only the path is compared here. After a failed load, a retry on the same path may carry a
    // different size and digest, for example after the file was replaced.
    if (!latch.latched_path) {
        latch.latched_path = identity.path();
    } else if (!paths::same_components(*latch.latched_path, identity.path())) {
        return std::unexpected(ModelRuntimeError::unavailable("ONNX Runtime library path is already latched to " +
                                                              latch.latched_path->string() +
                                                              "; refusing different exact library " +
                                                              identity.path().string()));
    }
    return load_exact_runtime_library(latch, identity);
}

}  // namespace

std::expected<ExactRuntimeIdentity, ModelRuntimeError> ExactRuntimeIdentity::make(fs::path path, std::string sha256,
                                                                                  std::uint64_t size_bytes) {
    // The path is not examined here; only the size and the digest's form are.
    if (size_bytes == 0 || !is_lower_hex_digest(sha256))
        return std::unexpected(
            ModelRuntimeError::unavailable("exact ONNX Runtime expectation needs nonzero bytes and lowercase SHA-256"));
    return ExactRuntimeIdentity(std::move(path), std::move(sha256), size_bytes);
}

bool operator==(const ExactRuntimeIdentity& a, const ExactRuntimeIdentity& b) {
    return a.size_bytes_ == b.size_bytes_ && a.sha256_ == b.sha256_ && paths::same_components(a.path_, b.path_);
}

RuntimeSearch push_unique_dir(RuntimeSearch search, fs::path dir) {
    // The first occurrence keeps its place, so the search order is the order of first insertion.
    for (const auto& existing : search.search_dirs)
        if (paths::same_components(existing, dir)) return search;
    search.search_dirs.push_back(std::move(dir));
    return search;
}

std::vector<fs::path> runtime_candidates(const fs::path& dir) {
    return {dir / "linux-x64/libonnxruntime.so", dir / "libonnxruntime.so", dir / "libonnxruntime.so.1"};
}

// Starts with the model path itself, then climbs. "/m/a.onnx" gives three folders each for
// "/m/a.onnx", "/m" and "/", nine in all. A relative path climbs to the empty path, whose folders
// lie under the working directory. For models below "/models", "/models/onnxruntime" comes up from
// both "/models" and "/", and is kept once.
RuntimeSearch runtime_search_near_model(const fs::path& model_path) {
    RuntimeSearch search;
    fs::path at = model_path;
    for (;;) {
        search = push_unique_dir(std::move(search), at / "Frameworks");
        search = push_unique_dir(std::move(search), at / "models/onnxruntime");
        search = push_unique_dir(std::move(search), at / "onnxruntime");
        if (!at.has_relative_path()) break;  // the root (or nothing) is done
        fs::path parent = at.parent_path();
        if (parent == at) break;
        at = std::move(parent);
    }
    return search;
}

std::expected<fs::path, ModelRuntimeError> locate_onnx_runtime(const RuntimeSearch& search) {
    // An explicit library decides alone: if it is not a file, the search folders are not tried
    // instead.
    if (search.explicit_library) {
        if (paths::names_regular_file(*search.explicit_library)) return *search.explicit_library;
        return std::unexpected(ModelRuntimeError::unavailable("explicit ONNX Runtime library is not a file: " +
                                                              search.explicit_library->string()));
    }
    std::vector<fs::path> candidates;
    // Folder order outranks file name: all candidates of one folder come before those of the next.
    for (const auto& dir : search.search_dirs)
        for (auto& c : runtime_candidates(dir)) candidates.push_back(std::move(c));
    for (const auto& c : candidates)
        if (paths::names_regular_file(c)) return c;
    std::string searched;
    for (const auto& c : candidates) {
        if (!searched.empty()) searched += ", ";
        searched += c.string();
    }
    if (candidates.empty()) searched = "no supported platform candidates";
    return std::unexpected(ModelRuntimeError::unavailable("ONNX Runtime binary was not found. Searched: " + searched));
}

std::expected<std::string, std::error_code> file_sha256_hex(const fs::path& path) {
    auto file = detail::ReadFile::open(path);
    if (!file) return std::unexpected(file.error());
    digest::Sha256 hasher;
    std::array<std::byte, 65536> block;
    for (;;) {
        auto got = file->read(block.data(), block.size());
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        // A read may fill only part of the block, so only the bytes just received are hashed.
        hasher.update(std::span(block.data(), *got));
    }
    const auto d = hasher.finish();
    return digest::hex_lower(d);
}

std::expected<ExactRuntimeIdentity, ModelRuntimeError> observe_runtime_identity(const fs::path& path) {
    std::error_code ec;
    // Resolves symbolic links, so the identity names the real file even when a link such as
    // "libonnxruntime.so" was found.
    fs::path canonical = fs::canonical(path, ec);
    if (ec)
        return std::unexpected(ModelRuntimeError::unavailable("exact ONNX Runtime library " + path.string() +
                                                              " cannot be resolved: " + ec.message()));
    if (!paths::names_regular_file(canonical))
        return std::unexpected(
            ModelRuntimeError::unavailable("exact ONNX Runtime library is not a file: " + canonical.string()));
    const std::uintmax_t size = fs::file_size(canonical, ec);
    if (ec) return std::unexpected(ModelRuntimeError::io(ec));
    auto digest = file_sha256_hex(canonical);
    if (!digest) return std::unexpected(ModelRuntimeError::io(digest.error()));
    // An empty file gets this far and is refused by make() for its zero size.
    return ExactRuntimeIdentity::make(std::move(canonical), std::move(*digest), size);
}

std::expected<void, ModelRuntimeError> verify_runtime_identity(const ExactRuntimeIdentity& identity) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(identity.path(), ec);
    if (ec) return std::unexpected(ModelRuntimeError::io(ec));
    auto digest = file_sha256_hex(identity.path());
    if (!digest) return std::unexpected(ModelRuntimeError::io(digest.error()));
    if (size != identity.size_bytes() || *digest != identity.sha256())
        return std::unexpected(ModelRuntimeError::unavailable(
            "exact ONNX Runtime integrity failed at " + identity.path().string() + ": expected " +
            std::to_string(identity.size_bytes()) + " bytes/" + identity.sha256() + ", actual " + std::to_string(size) +
            " bytes/" + *digest));
    return {};
}

std::expected<void, ModelRuntimeError> bind_exact_onnx_runtime(const ExactRuntimeIdentity& identity) {
    // Verifying before latching means a missing or altered file does not use up the process's one
    // path. It also runs for a library already bound, so a repeated bind reads the whole file
    // again and fails if it has changed.
    if (auto verified = verify_runtime_identity(identity); !verified) return verified;
    return latch_exact_runtime(identity);
}

std::expected<fs::path, ModelRuntimeError> bind_searched_onnx_runtime(const RuntimeSearch& search) {
    auto located = locate_onnx_runtime(search);
    if (!located) return std::unexpected(located.error());
    auto identity = observe_runtime_identity(*located);
    if (!identity) return std::unexpected(identity.error());
    // The bind hashes the file a second time, which catches a change since it was observed.
    if (auto bound = bind_exact_onnx_runtime(*identity); !bound) return std::unexpected(bound.error());
    return *located;
}

std::uint64_t runtime_load_attempts() {
    RuntimeLatch& latch = process_latch();
    // Waits for a bind in progress, because the lock is held throughout the load.
    std::lock_guard guard(latch.lock);
    return latch.load_attempts;
}

}  // namespace onnx_core::identity
