#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "murrel-quindle-engine/domain/harmony/analysis.hpp"
#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/session/track_records.hpp"

namespace murrel_quindle_engine::domain::session {

// The self-contained copy of a session that the note exports read.
struct ExportView {
    std::string title;
    std::string tuning_name;
    std::vector<harmony::ChordRegion> chords;
    std::vector<note::TimedNote> notes;
    std::vector<std::vector<TabNote>> tab;  // one list per string, string 0 the highest
    std::vector<TranscriptionTrack> tracks;
    std::optional<harmony::KeySignature> key;
    std::map<std::string, std::string> stem_paths;
    float tempo_bpm = 120.0f;
    std::uint64_t grid_origin_ms = 0;  // bar 1 begins here
};

}  // namespace murrel_quindle_engine::domain::session
