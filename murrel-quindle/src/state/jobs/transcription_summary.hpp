#pragma once

#include <string>

#include "murrel-quindle/state/model/app_state.hpp"

namespace murrel_quindle::state {

struct TranscriptionSummary {
    std::string text;
    ToastLevel level = ToastLevel::Success;
};

// The song's file name as shown, else its title.
std::string song_name(const Session& session);

// What the window says once a transcription has brought `notes` notes and `chords` chords
// into `session`: a count when it found notes; a warning naming the song when it found none,
// which says so when the song is silent.
TranscriptionSummary transcription_summary(const Session& session, std::size_t notes, std::size_t chords, Locale locale);

}  // namespace murrel_quindle::state
