#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "murrel-quindle/state/settings/settings.hpp"

// The one-line toast text for a failed job's engine error.
namespace murrel_quindle::state {

// Writes "[murrel-quindle] worker error: <text>" to the stream, then maps the text: four known
// failures get a fixed, translated message; anything else is its first sentence, shortened.
std::string engine_error_message(std::string_view error, Locale locale, std::ostream& log);
std::string engine_error_message(std::string_view error, Locale locale);  // logs to standard error

// The first 128 code points and "…" when longer.
std::string shorten_message(std::string_view text);

}  // namespace murrel_quindle::state
