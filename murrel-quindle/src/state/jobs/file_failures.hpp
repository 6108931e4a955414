#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "murrel-quindle/state/model/app_state.hpp"

namespace murrel_quindle::state {

// "[murrel-quindle] <kind>: <error>" as one line of at most max_logged_points code points.
inline constexpr std::size_t max_logged_points = 1001;
void log_engine_text(std::ostream& log, std::string_view kind, std::string_view error);

// The part of an engine text a user reads: before a search list, its first line, trimmed.
std::string_view engine_error_line(std::string_view error);

// "Could not <operation> "<file name>": <detail>. <what to do>" in the locale's language, the
// cause translated when it is one the engine names in plain words.
// `field`: where a project document's data did not read (see file_failure_message).
std::string compose_file_failure(const FileTask& task, std::string_view detail, Locale locale, std::string_view field = {});

// The locale's words for a plain cause the engine gives; none for other texts and for English.
std::string localized_cause(std::string_view detail, Locale locale);

}  // namespace murrel_quindle::state
