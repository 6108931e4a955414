/*
 * Loads libcurl at run time, looks up the functions the HTTPS client needs and starts the library,
 * giving either the complete table or an error text.
 */
#include "release/curl_library.hpp"

#include <dlfcn.h>

namespace update_kit::release {
namespace {

constexpr const char* soname = "libcurl.so.4";

// Records only the first missing name, so the lookups can run to the end and be judged once.
template <class F>
bool bind(void* library, const char* name, F& out, std::string& missing) {
    out = reinterpret_cast<F>(dlsym(library, name));
    if (!out && missing.empty()) missing = name;
    return out != nullptr;
}

std::expected<CurlFunctions, std::string> load() {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return std::unexpected(std::string("the HTTPS library could not be loaded: ") + (why ? why : soname));
    }
    // Kept loaded to the end: handles and callbacks may outlive any one client.
    CurlFunctions f;
    std::string missing;
    bind(library, "curl_global_init", f.global_init, missing);
    bind(library, "curl_easy_init", f.easy_init, missing);
    bind(library, "curl_easy_cleanup", f.easy_cleanup, missing);
    bind(library, "curl_easy_reset", f.easy_reset, missing);
    bind(library, "curl_easy_setopt", f.easy_setopt, missing);
    bind(library, "curl_easy_perform", f.easy_perform, missing);
    bind(library, "curl_easy_getinfo", f.easy_getinfo, missing);
    bind(library, "curl_easy_strerror", f.easy_strerror, missing);
    if (!missing.empty())
        return std::unexpected(std::string("the HTTPS library ") + soname + " lacks " + missing);
    // Global initialisation has to come before any handle is made.
    if (f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::unexpected(std::string("the HTTPS library did not start"));
    return f;
}

}  // namespace

const std::expected<CurlFunctions, std::string>& curl_library() {
    // Initialised once, even when several threads arrive together. A failure is kept too, so a
    // later call returns the same error without another attempt.
    static const std::expected<CurlFunctions, std::string> library = load();
    return library;
}

}  // namespace update_kit::release
