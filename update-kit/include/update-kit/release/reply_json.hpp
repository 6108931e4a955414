#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "update-kit/release/records.hpp"

namespace update_kit::release {

// The feed's body as a Reply: one JSON object (keys in any order, unknown keys skipped, a key
// twice refused, "download" missing or null meaning none) or an array of the values in field
// order, followed only by white space. The error says what is wrong.
std::expected<Reply, std::string> parse_reply_json(std::string_view body);

}  // namespace update_kit::release
