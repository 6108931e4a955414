#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>

#include "murrel-quindle/views/dock/roll_layout.hpp"

// Finding notes in the piano roll: the note nearest the pointer and the notes in a marquee.
namespace murrel_quindle::state {

using murrel_quindle::views::BassNote;
using murrel_quindle::views::Rect;
using murrel_quindle::views::RollLayout;

struct NoteHit {
    const BassNote* note = nullptr;
    float distance = 0;
};

// From `at` on, the first visible note whose start lies within the tolerance of x; `at` is
// left just after it (at the end when there is none).
std::optional<NoteHit> next_note_within(std::span<const BassNote>::iterator& at, std::span<const BassNote>::iterator end,
                                        const RollLayout& layout, float x, float tolerance);

// Continues from `at`: the visible note nearest to x within the tolerance; on equal distance
// the earlier note (the one found so far) is kept.
NoteHit nearest_note_at(std::span<const BassNote>::iterator at, std::span<const BassNote>::iterator end,
                        const RollLayout& layout, float x, float tolerance, NoteHit found);

// The velocity lane's pick: the visible note whose start is nearest to x, at most 18 points away.
std::optional<NoteHit> nearest_note_at(std::span<const BassNote> notes, const RollLayout& layout, float x,
                                       float tolerance = 18);

// Adds the id of every note, visible or not, whose drawn rectangle meets the marquee (touching
// edges count).
void collect_notes_in_rect(std::span<const BassNote> notes, const RollLayout& layout, Rect marquee,
                           std::set<std::string, std::less<>>& ids);

}  // namespace murrel_quindle::state
