#include "murrel-quindle-engine/domain/note/undo.hpp"

namespace murrel_quindle_engine::domain::note {
namespace {

UndoEntry snapshot(std::string label, std::span<const BassNote> notes, const NoteSelection& selection,
                   BassTuning tuning) {
    return UndoEntry{std::move(label), std::vector<BassNote>(notes.begin(), notes.end()), selection, tuning};
}

// Takes the newest entry of `from` and files the current state on `to` under its label.
std::optional<UndoEntry> step(std::deque<UndoEntry>& from, std::deque<UndoEntry>& to, std::span<const BassNote> notes,
                              const NoteSelection& selection, BassTuning tuning) {
    if (from.empty()) return std::nullopt;
    UndoEntry entry = std::move(from.back());
    from.pop_back();
    to.push_back(snapshot(entry.label, notes, selection, tuning));
    return entry;
}

}  // namespace

void push_undo_entry(UndoHistory& history, std::string_view label, std::span<const BassNote> notes,
                     const NoteSelection& selection, BassTuning tuning) {
    history.undo.push_back(snapshot(std::string(label), notes, selection, tuning));
    while (history.undo.size() > max_undo_entries) history.undo.pop_front();
    history.redo.clear();
}

std::optional<UndoEntry> undo_note_edit(UndoHistory& history, std::span<const BassNote> notes,
                                        const NoteSelection& selection, BassTuning tuning) {
    return step(history.undo, history.redo, notes, selection, tuning);
}

std::optional<UndoEntry> redo_note_edit(UndoHistory& history, std::span<const BassNote> notes,
                                        const NoteSelection& selection, BassTuning tuning) {
    return step(history.redo, history.undo, notes, selection, tuning);
}

void clear_undo_history(UndoHistory& history) {
    history.undo.clear();
    history.redo.clear();
}

}  // namespace murrel_quindle_engine::domain::note
