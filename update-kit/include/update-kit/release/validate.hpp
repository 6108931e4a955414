#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "update-kit/release/records.hpp"

namespace update_kit::release {

inline constexpr std::string_view inconsistent_release_message =
    "The update service returned inconsistent release information.";

struct NoUpdate {};
struct UpdateOffered {
    Download download;
};
struct FeedFailure {
    std::string message;
};
// What a feed check ends with.
using FeedResult = std::variant<NoUpdate, UpdateOffered, FeedFailure>;

// Product slugs are "a"-"z", "0"-"9" and "-", not empty.
bool is_valid_product_slug(std::string_view slug) noexcept;

// The feed body checked against what was asked: every failure gives the one inconsistency
// message. `download_base` is the scheme and host installer addresses must start with.
FeedResult validate_release_reply(std::string_view product, std::string_view running_version, std::uint8_t row,
                                  std::string_view download_base, std::string_view body);

}  // namespace update_kit::release
