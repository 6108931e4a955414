#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "murrel-quindle-engine/domain/session/track_records.hpp"

namespace murrel_quindle_engine::service::exports {

// The first track whose instrument is exactly "bass".
const domain::session::TranscriptionTrack* find_bass_track(std::span<const domain::session::TranscriptionTrack> tracks);

// The technique text of the bass-track note a tab note points at, when there is one.
std::optional<std::string_view> tab_note_technique(const domain::session::TranscriptionTrack* bass,
                                                   const domain::session::TabNote& note);

}  // namespace murrel_quindle_engine::service::exports
