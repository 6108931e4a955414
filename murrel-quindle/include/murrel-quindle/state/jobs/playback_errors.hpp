#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "murrel-quindle/state/settings/settings.hpp"

namespace murrel_quindle::state {

// The toast for a playback that did not start: when the sound output did not open, that in
// plain words and what to check (the sound system's own reason only in the log; a wrong
// MURREL_QUINDLE_AUDIO_OUTPUT with its rule); anything else shortened. The whole text goes to
// the stream as "[murrel-quindle] playback error: <text>".
std::string playback_failure_message(std::string_view error, Locale locale, std::ostream& log);
std::string playback_failure_message(std::string_view error, Locale locale);  // logs to standard error

}  // namespace murrel_quindle::state
