/*
 * Loads the ONNX Runtime library, creates its environment and holds the one runtime the process
 * shares. load_runtime_library only returns what it made; publish_bound_runtime then stores it,
 * and from there bound_runtime hands it out. Until that store, readers get null.
 */
#include "runtime_library.hpp"

#include <dlfcn.h>

#include <atomic>

namespace onnx_core::runtime {

namespace {

// The runtime writes nothing: every message is dropped.
void silent_logger(void*, OrtLoggingLevel, const char*, const char*, const char*, const char*) noexcept {}

// runtime is written before ready turns true and must not change afterwards, since readers use it
// without a lock.
struct Published {
    BoundRuntime runtime;
    std::atomic<bool> ready{false};
};

Published& published() {
    static Published p;
    return p;
}

// dlerror clears its message when read, so call this once per failure.
std::string dl_error_text() {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown loader error");
}

}  // namespace

const BoundRuntime* bound_runtime() noexcept {
    Published& p = published();
    return p.ready.load(std::memory_order_acquire) ? &p.runtime : nullptr;
}

std::string bound_runtime_version() {
    const BoundRuntime* r = bound_runtime();
    if (r == nullptr) return {};
    using ApiBaseFn = const OrtApiBase* (*)();
    auto base_fn = reinterpret_cast<ApiBaseFn>(dlsym(r->library, "OrtGetApiBase"));
    return base_fn != nullptr ? std::string(base_fn()->GetVersionString()) : std::string();
}

// Takes over the status: the message belongs to it, so the text is copied before the release.
std::string take_status_message(const OrtApi* api, OrtStatus* status) {
    std::string text = api->GetErrorMessage(status);
    api->ReleaseStatus(status);
    return text;
}

namespace detail {

void publish_bound_runtime(const BoundRuntime& runtime) noexcept {
    Published& p = published();
    p.runtime = runtime;
    // The release store pairs with the acquire load in bound_runtime, so a reader that sees true
    // also sees the complete runtime.
    p.ready.store(true, std::memory_order_release);
}

std::expected<LoadOutcome, std::string> load_runtime_library(const std::filesystem::path& path) {
    // Already mapped by someone else: its environment is not ours to create.
    if (void* existing = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD); existing != nullptr) {
        // A successful RTLD_NOLOAD still adds a reference, which is dropped here.
        dlclose(existing);
        return LoadOutcome{{}, false};
    }
    // Clears the message left by the failed RTLD_NOLOAD probe, so a later read belongs to the real
    // load.
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::unexpected(dl_error_text());

    using ApiBaseFn = const OrtApiBase* (*)();
    auto base_fn = reinterpret_cast<ApiBaseFn>(dlsym(library, "OrtGetApiBase"));
    if (base_fn == nullptr) {
        std::string text = "the library has no OrtGetApiBase";
        dlclose(library);
        return std::unexpected(text);
    }
    const OrtApiBase* base = base_fn();
    const OrtApi* api = base != nullptr ? base->GetApi(ORT_API_VERSION) : nullptr;
    if (api == nullptr) {
        // The version string lives inside the library, so the text is built before dlclose unmaps
        // it.
        std::string text = "ONNX Runtime " + std::string(base != nullptr ? base->GetVersionString() : "?") +
                           " does not provide API version " + std::to_string(ORT_API_VERSION);
        dlclose(library);
        return std::unexpected(text);
    }
    OrtEnv* env = nullptr;
    if (OrtStatus* status = api->CreateEnvWithCustomLogger(silent_logger, nullptr, ORT_LOGGING_LEVEL_FATAL,
                                                           "murrel-quindle", &env)) {
        std::string text = take_status_message(api, status);
        dlclose(library);
        return std::unexpected(text);
    }
    // The library stays open on success, because api and env point into it.
    return LoadOutcome{BoundRuntime{api, env, library}, true};
}

}  // namespace detail
}  // namespace onnx_core::runtime
