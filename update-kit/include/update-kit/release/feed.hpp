#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "update-kit/release/https_client.hpp"
#include "update-kit/release/validate.hpp"

namespace update_kit::release {

inline constexpr std::size_t release_feed_body_limit = 131072;
inline constexpr std::string_view feed_too_large_message = "Update information exceeds the size limit.";

struct FeedSettings {
    UpdateEndpoints endpoints;
    ClientSettings client;
    std::chrono::milliseconds overall_timeout{20'000};
};

// The feed address for the product, version and platform row, or none when the slug or the
// feed base is not fit to stand in an address.
std::optional<std::string> release_feed_url(std::string_view feed_base, std::string_view product,
                                            std::string_view running_version, std::uint8_t row);

// Asks the feed whether a release newer than `running_version` exists for the row and checks
// the answer. Runs on the caller's thread; `stop` cancels the request.
FeedResult fetch_release_feed(std::string_view product, std::string_view running_version, std::uint8_t row,
                              const FeedSettings& settings, std::stop_token stop = {});

}  // namespace update_kit::release
