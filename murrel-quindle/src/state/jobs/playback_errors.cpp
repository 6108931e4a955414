#include "murrel-quindle/state/jobs/playback_errors.hpp"

#include <iostream>

#include "base-core/unicode_text.hpp"
#include "failure_words.hpp"
#include "file_failures.hpp"
#include "murrel-quindle/state/jobs/engine_errors.hpp"

namespace murrel_quindle::state {
namespace {

// The output's own reason: what follows the last "audio … error: " of the nested texts, up to
// where an enclosing text resumes.
std::string_view innermost_cause(std::string_view text) {
    std::size_t at = std::string_view::npos;
    for (std::string_view kind : {"audio stream error: ", "audio device error: "}) {
        const std::size_t found = text.rfind(kind);
        if (found != std::string_view::npos && (at == std::string_view::npos || found > at)) at = found + kind.size();
    }
    if (at == std::string_view::npos) {
        for (std::string_view head : {"Audio output device error: ", "Audio output stream error: "})
            if (text.starts_with(head)) at = head.size();
    }
    std::string_view cause = text.substr(at);
    if (const std::size_t end = cause.find(')'); end != std::string_view::npos && cause.find('(') > end)
        cause = cause.substr(0, end);
    return base_core::text::trim_white_space(cause);
}

}  // namespace

std::string playback_failure_message(std::string_view error, Locale locale, std::ostream& log) {
    log_engine_text(log, "playback error", error);
    const std::string_view line = engine_error_line(error);
    if (!line.starts_with("Audio output device error: ") && !line.starts_with("Audio output stream error: "))
        return shorten_message(line);
    // Our own variable, set wrong: the user set it, so its rule is what helps.
    const std::string_view cause = innermost_cause(line);
    if (cause.starts_with("MURREL_QUINDLE_AUDIO_OUTPUT"))
        return failure_words_filled("Could not play: the sound output did not open ({rule})", locale,
                                    {{"rule", shorten_message(cause)}});
    // The sound system's own words (its driver's, a device path) stay in the log: the user is
    // told what to check.
    return std::string(failure_words("Could not play: the sound output did not open. Check that a sound device is "
                                     "connected and not held by another program, then press Play again.",
                                     locale));
}

std::string playback_failure_message(std::string_view error, Locale locale) {
    return playback_failure_message(error, locale, std::cerr);
}

}  // namespace murrel_quindle::state
