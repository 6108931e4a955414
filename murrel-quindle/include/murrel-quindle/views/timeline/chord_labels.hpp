#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "murrel-quindle-engine/domain/session/session.hpp"

namespace murrel_quindle::views {

using murrel_quindle_engine::domain::session::Session;

// One chord as the chord lane and the status display show it.
struct ChordLabel {
    std::string display_text;  // letter symbol, or the scale degree in degree mode
    std::string degree_text;   // degree against the song key, or the letter when no key is known
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    bool current = false;      // start <= playhead < end
    friend bool operator==(const ChordLabel&, const ChordLabel&) = default;
};

// The session's chord labels up to duration_ms at the playhead position.
std::vector<ChordLabel> chord_labels(const Session& session, std::uint64_t duration_ms);

// The bar (1 for the first) a note or chord starting at `ms` belongs to, counted from the
// session's grid origin; the lead-in before it counts as bar 0 and below. The time is first
// moved to the nearest `step_beats` (a sixteenth for notes, a beat for chord changes), so a
// start a hair before a bar line belongs to the bar it begins.
std::int64_t bar_at(const Session& session, std::uint64_t ms, double step_beats);

}  // namespace murrel_quindle::views
