#pragma once

#include <string>
#include <string_view>

namespace murrel_quindle::state::flows {

// A copy in which ASCII letters, digits and '_' stay and every other character (one per
// code point; every byte of invalid UTF-8) becomes '-'. Runs are kept.
std::string file_name_slug(std::string_view text);

// The slug without leading and trailing '-'; "murrel-session" when nothing is left.
std::string safe_file_stem(std::string_view session_name);

}  // namespace murrel_quindle::state::flows
