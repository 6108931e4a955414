/*
 * Finds notes on the roll by position. A point search measures only along x, from where a note
 * starts, while a marquee search compares whole rectangles. The point search walks the span once:
 * the first hit within the tolerance becomes the candidate and the rest of the span is searched
 * for a nearer one. A hit points into the caller's span, so the notes must outlive it.
 */
#include "murrel-quindle/state/roll_hits.hpp"

#include <cmath>

namespace murrel_quindle::state {
namespace {

float distance_to_start(const RollLayout& layout, const BassNote& note, float x) {
    return std::fabs(views::roll_time_to_x(layout, note.start_ms) - x);
}

}  // namespace

std::optional<NoteHit> next_note_within(std::span<const BassNote>::iterator& at, std::span<const BassNote>::iterator end,
                                        const RollLayout& layout, float x, float tolerance) {
    while (at != end) {
        // Moves on before testing, so the caller's next call resumes behind the returned note and
        // does not find it again.
        const BassNote& note = *at++;
        if (!views::roll_note_visible(layout, note)) continue;
        const float d = distance_to_start(layout, note, x);
        if (d <= tolerance) return NoteHit{&note, d};
    }
    return std::nullopt;
}

NoteHit nearest_note_at(std::span<const BassNote>::iterator at, std::span<const BassNote>::iterator end,
                        const RollLayout& layout, float x, float tolerance, NoteHit found) {
    // Only a strictly smaller distance replaces the candidate: with hits at 4, 2 and 2 the second
    // one is kept.
    while (auto next = next_note_within(at, end, layout, x, tolerance))
        if (next->distance < found.distance) found = *next;
    return found;
}

std::optional<NoteHit> nearest_note_at(std::span<const BassNote> notes, const RollLayout& layout, float x,
                                       float tolerance) {
    auto at = notes.begin();
    const auto first = next_note_within(at, notes.end(), layout, x, tolerance);
    if (!first) return std::nullopt;
    return nearest_note_at(at, notes.end(), layout, x, tolerance, *first);
}

void collect_notes_in_rect(std::span<const BassNote> notes, const RollLayout& layout, Rect marquee,
                           std::set<std::string, std::less<>>& ids) {
    for (const BassNote& note : notes) {
        const Rect r = views::roll_note_rect(layout, note);
        // Touching edges count as a hit. Ids are added to what the set already holds.
        if (r.min.x <= marquee.max.x && r.max.x >= marquee.min.x && r.min.y <= marquee.max.y && r.max.y >= marquee.min.y)
            ids.insert(note.id);
    }
}

}  // namespace murrel_quindle::state
