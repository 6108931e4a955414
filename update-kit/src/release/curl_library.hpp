#pragma once

// Calls go through the loaded library's functions, not the header's checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <expected>
#include <string>

namespace update_kit::release {

// The functions of libcurl the HTTPS client calls. The library is loaded on the first update
// check, not with the program: it and the TLS, Kerberos and LDAP libraries it brings cost the
// window's start several milliseconds it does not need them for.
struct CurlFunctions {
    CURLcode (*global_init)(long flags) = nullptr;
    CURL* (*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL* handle) = nullptr;
    void (*easy_reset)(CURL* handle) = nullptr;
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easy_perform)(CURL* handle) = nullptr;
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode code) = nullptr;
};

// libcurl loaded and started once per process, or what went wrong (the loader's own words).
const std::expected<CurlFunctions, std::string>& curl_library();

}  // namespace update_kit::release
