/*
 * Keeps undo and redo as two stacks of whole note states. An edit pushes the state before it on
 * the undo stack and empties the redo stack, and each undo or redo moves one entry over by storing
 * the current state on the other side. Entries stay small because a new one shares runs of equal
 * notes, and an equal selection, with the entries near it. What the caller gets back is a full
 * copy.
 */
#include "murrel-quindle-engine/domain/note/undo.hpp"

#include <array>

namespace murrel_quindle_engine::domain::note {
namespace {

// The entries whose notes and selection a new entry may share: the newest of either stack
// and, on an undo or redo, the entry just taken.
StoredUndoEntry snapshot(std::string label, std::span<const BassNote> notes, const NoteSelection& selection,
                         BassTuning tuning, std::array<const StoredUndoEntry*, 3> near) {
    // Slots without an entry stay null, and NoteRuns::of skips them.
    std::array<const NoteRuns*, 3> like{};
    std::shared_ptr<const NoteSelection> same_selection;
    for (std::size_t i = 0; i < near.size(); ++i) {
        if (!near[i]) continue;
        like[i] = &near[i]->notes;
        // Compared by value but shared by pointer, so the first equal selection found is reused
        // and no new one is made.
        if (!same_selection && near[i]->selection && *near[i]->selection == selection) same_selection = near[i]->selection;
    }
    if (!same_selection) same_selection = std::make_shared<const NoteSelection>(selection);
    return StoredUndoEntry{std::move(label), NoteRuns::of(notes, like), std::move(same_selection), tuning};
}

const StoredUndoEntry* newest(const std::deque<StoredUndoEntry>& stack) { return stack.empty() ? nullptr : &stack.back(); }

UndoEntry taken(StoredUndoEntry entry) {
    return UndoEntry{std::move(entry.label), entry.notes.to_vector(),
                     entry.selection ? *entry.selection : NoteSelection{}, entry.tuning};
}

// Takes the newest entry of `from` and files the current state on `to` under its label.
std::optional<UndoEntry> step(std::deque<StoredUndoEntry>& from, std::deque<StoredUndoEntry>& to,
                              std::span<const BassNote> notes, const NoteSelection& selection, BassTuning tuning) {
    if (from.empty()) return std::nullopt;
    StoredUndoEntry entry = std::move(from.back());
    from.pop_back();
    // The entry must still be whole here, since the snapshot borrows its runs and copies its
    // label, so taken may move from it only afterwards. The pop above comes first so that
    // newest(from) is the entry below it.
    to.push_back(snapshot(entry.label, notes, selection, tuning, {&entry, newest(to), newest(from)}));
    return taken(std::move(entry));
}

}  // namespace

// Expects the state before the edit, as this is what a later undo hands back.
void push_undo_entry(UndoHistory& history, std::string_view label, std::span<const BassNote> notes,
                     const NoteSelection& selection, BassTuning tuning) {
    history.undo.push_back(
        snapshot(std::string(label), notes, selection, tuning, {newest(history.undo), newest(history.redo), nullptr}));
    while (history.undo.size() > max_undo_entries) history.undo.pop_front();
    // Cleared after the push because the snapshot may share runs with the newest redo entry.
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
