#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "murrel-quindle/state/model/app_state.hpp"
#include "murrel-quindle/state/settings/settings.hpp"

// The one-line toast text for a failed job's engine error.
namespace murrel_quindle::state {

// Writes "[murrel-quindle] worker error: <text>" to the stream, then maps the text: the known
// failures (no runtime, a model missing or damaged, a separation model of another build,
// cancelled, a silent or too short song) get a fixed,
// translated message; anything else is its first sentence, shortened.
// `song` names the song an analysis failed on ("The song "take 3.wav" is silent…"); empty when none.
std::string engine_error_message(std::string_view error, Locale locale, std::ostream& log, std::string_view song = {});
std::string engine_error_message(std::string_view error, Locale locale, std::string_view song = {});  // logs to standard error

// The first 128 code points and "…" when longer.
std::string shorten_message(std::string_view text);

// The failure of a job on one of the user's files: the operation, the file's name and the
// engine's text with its cause ("Could not save the project "song.murq": … the disk is full"),
// in Chinese for the Chinese locales with the known causes translated. The fixed
// messages of engine_error_message win.
// `field` is where in a project's document its data did not read (the engine's key path,
// "project.notes[3].startMs"), so that the message names it; empty for every other failure.
std::string file_failure_message(const FileTask& task, std::string_view error, std::string_view field, Locale locale,
                                 std::ostream& log);
std::string file_failure_message(const FileTask& task, std::string_view error, Locale locale, std::ostream& log);
std::string file_failure_message(const FileTask& task, std::string_view error, std::string_view field, Locale locale);

}  // namespace murrel_quindle::state
