#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"

// Finding the notes of a stretch of time without walking every note: the notes are kept by
// start, and their reach (the latest end of each note and all before it) never falls, so both
// ends of the stretch are found by halving.
namespace murrel_quindle::views {

using murrel_quindle_engine::domain::note::BassNote;

// reach[i] = the largest end_ms of notes[0..i].
void build_note_reach(std::span<const BassNote> notes, std::vector<std::uint64_t>& reach);

struct NoteWindow {
    std::size_t first = 0;
    std::size_t last = 0;  // one past
};

// Indices [first, last) holding every note with end_ms >= from and start_ms <= to (a note in
// between may still end before `from`: test each). A reach that does not match the notes in
// length is not used, and then first is 0.
NoteWindow note_window(std::span<const BassNote> notes, std::span<const std::uint64_t> reach, std::uint64_t from,
                       std::uint64_t to);

// The same for the notes that, moved by delta_ms, would meet [from, to] (a drag's preview).
NoteWindow moved_note_window(std::span<const BassNote> notes, std::span<const std::uint64_t> reach, std::uint64_t from,
                             std::uint64_t to, std::int64_t delta_ms);

// What bounds a drag of some notes, found once at the press: their earliest start, latest end
// and the least and greatest `key` (the row or pitch); none when no note has one of the ids.
struct DraggedSpan {
    std::uint64_t first_start = 0;
    std::uint64_t last_end = 0;
    std::int64_t low = 0;
    std::int64_t high = 0;
};
template <class Ids, class Key>
std::optional<DraggedSpan> dragged_span(std::span<const BassNote> notes, const Ids& ids, Key key) {
    std::optional<DraggedSpan> out;
    for (const BassNote& n : notes) {
        if (!ids.contains(n.id)) continue;
        const std::int64_t k = key(n);
        if (!out) out = DraggedSpan{n.start_ms, n.end_ms, k, k};
        out->first_start = std::min(out->first_start, n.start_ms);
        out->last_end = std::max(out->last_end, n.end_ms);
        out->low = std::min(out->low, k);
        out->high = std::max(out->high, k);
    }
    return out;
}

// What the layouts would otherwise walk every note for, found once ahead of the frames that
// draw the session as it is.
struct SessionExtent {
    std::uint64_t end_ms = 0;  // session_end_ms
    bool has_notes = false;
    std::int32_t lowest_pitch = 0;
    std::int32_t highest_pitch = 0;
};
SessionExtent session_extent(const murrel_quindle_engine::domain::session::Session& session);

// The index of the note whose id is the selection's only one; none unless exactly one is selected.
template <class Selection>
std::optional<std::size_t> single_selected_note(std::span<const BassNote> notes, const Selection& selection) {
    if (selection.size() != 1) return std::nullopt;
    const auto& id = *selection.begin();
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (notes[i].id == id) return i;
    return std::nullopt;
}

}  // namespace murrel_quindle::views
