/*
 * Picks the first track whose instrument is exactly "bass", and looks up a tab note's technique
 * through its index into that track's notes.
 */
#include "murrel-quindle-engine/service/export/bass_track.hpp"

namespace murrel_quindle_engine::service::exports {

const domain::session::TranscriptionTrack* find_bass_track(std::span<const domain::session::TranscriptionTrack> tracks) {
    for (const auto& track : tracks) {
        if (track.instrument == "bass") return &track;
    }
    return nullptr;
}

std::optional<std::string_view> tab_note_technique(const domain::session::TranscriptionTrack* bass,
                                                   const domain::session::TabNote& note) {
    // The order matters: track and index must exist before the bound check reads them.
    if (!bass || !note.note_index || *note.note_index >= bass->notes.size()) return std::nullopt;
    const auto& technique = bass->notes[*note.note_index].technique;
    if (!technique) return std::nullopt;
    return std::string_view(*technique);
}

}  // namespace murrel_quindle_engine::service::exports
