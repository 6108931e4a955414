#pragma once

#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

// Adds strikes found inside or between `notes`: a note sounding where a strike starts ends
// there, and with `end_at_next` a strike ends where a later note starts. Start order is kept.
std::vector<domain::note::TimedNote> with_struck_notes(std::vector<domain::note::TimedNote> notes,
                                                       std::vector<domain::note::TimedNote> strikes, bool end_at_next);

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
