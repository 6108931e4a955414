/*
 * Builds the JSON replies that a release feed would give, one that offers an update and one that
 * says there is none. Tests dump a reply to text and have a local test server send it as a
 * response body.
 */
#pragma once

#include <string>

#include "nlohmann/json.hpp"
#include "update-kit/release/records.hpp"

namespace update_kit::testing {

inline constexpr const char* download_base = "https://dl.example.test";
// Sixty-four hex digits, the length of a SHA-256 digest written in hex. It is well formed but
// belongs to no file here.
inline const std::string good_sha(64, 'a');

// The reply the feed gives for murrel-quindle 0.1.14 on Linux when 0.1.15 is out.
inline nlohmann::json offer_reply(const std::string& latest = "0.1.15") {
    // The name is derived from `latest`, so the version, file name and address in the reply agree
    // with one another whatever version a test passes.
    const std::string file = "murrel-quindle-" + latest + "-linux-x64.AppImage";
    return {{"product", "murrel-quindle"},
            {"currentVersion", "0.1.14"},
            {"latestVersion", latest},
            {"channel", "stable"},
            {"updateAvailable", true},
            {"download",
             {{"version", latest},
              {"fileName", file},
              {"size", 1234},
              {"sha256", good_sha},
              {"url", std::string(download_base) + "/downloads/murrel-quindle/" + file},
              {"platform", "linux-x64"},
              {"arch", "x86_64"},
              {"kind", "appimage"}}}};
}

inline nlohmann::json no_update_reply() {
    return {{"product", "murrel-quindle"}, {"currentVersion", "0.1.14"}, {"latestVersion", "0.1.14"},
            {"channel", "stable"},         {"updateAvailable", false},   {"download", nullptr}};
}

}  // namespace update_kit::testing
