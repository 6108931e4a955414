#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/note/note_runs.hpp"
#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"

namespace murrel_quindle_engine::domain::note {

inline constexpr std::size_t max_undo_entries = 128;

// The state before one edit.
struct UndoEntry {
    std::string label;
    std::vector<BassNote> notes;
    NoteSelection selection;
    BassTuning tuning = BassTuning::Standard;

    friend bool operator==(const UndoEntry&, const UndoEntry&) = default;
};

// An entry as the history keeps it: the notes and the selection shared with the entries
// beside it wherever they are the same, since neighbouring entries mostly are.
struct StoredUndoEntry {
    std::string label;
    NoteRuns notes;
    std::shared_ptr<const NoteSelection> selection;
    BassTuning tuning = BassTuning::Standard;
};

// Newest entry last in each stack.
struct UndoHistory {
    std::deque<StoredUndoEntry> undo;
    std::deque<StoredUndoEntry> redo;
};

void push_undo_entry(UndoHistory& history, std::string_view label, std::span<const BassNote> notes,
                     const NoteSelection& selection, BassTuning tuning);
// The state to install; the current state goes on the other stack under the entry's label.
std::optional<UndoEntry> undo_note_edit(UndoHistory& history, std::span<const BassNote> notes,
                                        const NoteSelection& selection, BassTuning tuning);
std::optional<UndoEntry> redo_note_edit(UndoHistory& history, std::span<const BassNote> notes,
                                        const NoteSelection& selection, BassTuning tuning);
void clear_undo_history(UndoHistory& history);

}  // namespace murrel_quindle_engine::domain::note
