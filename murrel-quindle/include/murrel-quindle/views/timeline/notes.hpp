#pragma once

#include <optional>
#include <span>
#include <vector>

#include "murrel-quindle/views/timeline/layout.hpp"
#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"

// Where timeline notes are drawn and what the pointer hits.
namespace murrel_quindle::views {

using murrel_quindle_engine::domain::note::BassNote;
using murrel_quindle_engine::domain::session::LoopRegion;

// At least 22 points wide, 12 to 22 tall, on the note's string row (the last row at most).
Rect timeline_note_rect(const TimelineLayout& layout, const BassNote& note);
// Width of the fret number's badge at a chip's left end.
float timeline_fret_badge_width(std::int32_t fret);
// The chips as drawn, one per note: a chip that would run into the next one on its string is
// shortened to the gap before it, down to its fret number's badge and 4 points.
std::vector<Rect> timeline_chip_rects(const TimelineLayout& layout, std::span<const BassNote> notes);

struct VisibleChip {
    std::size_t index = 0;  // into the notes
    Rect rect;
    // The next chip on the row starts in the same point column, is drawn, and covers this
    // one, its fret badge included, but for less than a point at its left: drawn only when
    // something marks it (selected, hovered, sounding).
    bool covered = false;
};
// The chips of the notes the layout's time span shows, in note order, as timeline_chip_rects
// draws them up to the notes lane's right edge (a chip running past it may end elsewhere there). Only
// the shown notes and their next ones are looked at; `reach` is build_note_reach's.
std::vector<VisibleChip> visible_timeline_chips(const TimelineLayout& layout, std::span<const BassNote> notes,
                                                std::span<const std::uint64_t> reach);

enum class NoteHitPart : std::uint8_t { None, Body, Handle };
struct NoteHit {
    const BassNote* note = nullptr;
    NoteHitPart part = NoteHitPart::None;
    explicit operator bool() const { return note != nullptr; }
};
// The note on top at the point, else the nearest within 2 points; the last 8 points of a
// note at least 26 wide are its resize handle.
NoteHit hit_test_timeline_note(const TimelineLayout& layout, float x, float y, std::span<const BassNote> notes,
                               std::span<const std::uint64_t> reach = {});

// In BAR or WAVE and within 8 points of the loop's span.
bool hit_loop_region(const TimelineLayout& layout, const LoopRegion& loop, float x, float y);
// A loop's badge (its A and B letters, its clear button) centred at x in the bar lane: up to
// `half` points each way, clear of the canvas's focus ring.
Rect loop_badge_rect(const TimelineLayout& layout, float x, float half);
// The 15-point close square of a loop at least 42 points wide.
std::optional<Rect> loop_close_button_rect(const TimelineLayout& layout, const LoopRegion& loop);
// The A or B letter's badge for a marker at x: drawn when x is within 8 points of the lanes,
// and kept whole inside them (a loop from 0 s shows its A beside the lane's left edge).
std::optional<Rect> loop_letter_rect(const TimelineLayout& layout, float x);
// What the loop draws in the bar numbers' band, left to right: its letters and, when drawn,
// its clear button (empty without a loop).
std::vector<Rect> loop_bar_marks(const TimelineLayout& layout, const std::optional<LoopRegion>& loop);
// Where a bar label `width` wide that would start at x starts instead so that it keeps 3
// points clear of every mark before and after it.
float bar_label_start(std::span<const Rect> marks, float x, float width);
// Whether [x, x + width] keeps 3 points clear of every mark.
bool bar_label_clear(std::span<const Rect> marks, float x, float width);

// Squared distance from a point to a rectangle (0 inside, infinite for an inverted one).
float rect_distance_sq(const Rect& r, Vec2 p);

}  // namespace murrel_quindle::views
