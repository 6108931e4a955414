#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "murrel-quindle/state/settings/settings.hpp"

namespace murrel_quindle::state {

// A job that failed because the runtime library ORT_DYLIB_PATH names did not load (`variable`:
// the variable's value, none when it is unset): what is wrong with that file, in one line,
// instead of asking for a reinstall that would not help. None for every other text.
std::optional<std::string> named_runtime_failure(std::string_view error, std::optional<std::string_view> variable,
                                                 Locale locale);

}  // namespace murrel_quindle::state
