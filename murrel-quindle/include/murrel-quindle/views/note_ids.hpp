#pragma once

#include "murrel-quindle-engine/domain/note/ops.hpp"

namespace murrel_quindle::views {

// A sorted set of note ids: the selection, a drag's notes.
using NoteIdSet = murrel_quindle_engine::domain::note::NoteSelection;

}  // namespace murrel_quindle::views
