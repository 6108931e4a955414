#pragma once

#include <span>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// The session's notes: each placed on a string and fret of the tuning (its pitch follows
// the place), at least 25 ms long, ids "note-2", "note-3", ... in input order, sorted by start.
std::vector<domain::note::BassNote> build_session_notes(std::span<const domain::note::TimedNote> notes,
                                                        domain::note::BassTuning tuning);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
