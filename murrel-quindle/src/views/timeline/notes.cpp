/*
 * Turns notes and the loop region into rectangles on the timeline, and answers which of them a
 * point hits. timeline_note_rect gives a note's full box; the chip functions then shorten it where
 * the next note on the same row begins, while hit testing works on the full boxes and lets later
 * notes win. The loop functions place the letters and the clear button, and the bar label
 * functions move or reject text that would run into them. visible_timeline_chips needs the notes
 * in order of start time.
 */
#include "murrel-quindle/views/timeline/notes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "murrel-quindle/views/canvas_focus.hpp"
#include "murrel-quindle/views/note_window.hpp"

namespace murrel_quindle::views {

Rect timeline_note_rect(const TimelineLayout& l, const BassNote& n) {
    const float x0 = timeline_time_to_x(l, n.start_ms);
    const float xe = timeline_time_to_x(l, n.end_ms);
    // At least 22 wide, which holds a one-digit badge of 18 plus 4, however short the note or far
    // out the zoom.
    const float x1 = std::isnan(xe) ? x0 + 22 : std::max(xe, x0 + 22);
    const std::uint64_t row = std::min<std::uint64_t>(n.string, l.string_count - 1);
    const float rh = l.row_height();
    const float cy = l.row_center(row);
    // Two less than the row, kept within 12 to 22: a row of 20 gives a chip of 18, and the lowest
    // row height of 11 still gives 12.
    const float hn = std::max(std::min(rh - 2, 22.0f), 12.0f);
    return {{x0, cy - hn / 2}, {x1, cy + hn / 2}};
}

float timeline_fret_badge_width(std::int32_t fret) { return fret >= 10 ? 22.0f : 18.0f; }

std::vector<Rect> timeline_chip_rects(const TimelineLayout& l, std::span<const BassNote> notes) {
    std::vector<Rect> out;
    out.reserve(notes.size());
    for (const BassNote& n : notes) out.push_back(timeline_note_rect(l, n));
    // Per string row, in order of start: a chip ends 1 point before the next one begins, but
    // keeps room for its own fret number.
    std::vector<std::size_t> order(notes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The sort reads left edges from out, and the loop below changes right edges only, so the
    // order stays valid. Being stable, it keeps notes with equal left edges in input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto ra = std::min<std::uint64_t>(notes[a].string, l.string_count - 1);
        const auto rb = std::min<std::uint64_t>(notes[b].string, l.string_count - 1);
        return ra != rb ? ra < rb : out[a].min.x < out[b].min.x;
    });
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        Rect& a = out[order[i]];
        const Rect& b = out[order[i + 1]];
        if (std::min<std::uint64_t>(notes[order[i]].string, l.string_count - 1) !=
            std::min<std::uint64_t>(notes[order[i + 1]].string, l.string_count - 1))
            continue;
        // With the chip at 100, fret 5 and the next chip at 130, it ends at 129. With the next
        // chip at 110 it ends at 122, since 18 for the badge plus 4 comes first.
        const float least = a.min.x + timeline_fret_badge_width(notes[order[i]].fret) + 4;
        if (a.max.x > b.min.x - 1) a.max.x = std::max(b.min.x - 1, least);
    }
    return out;
}

std::vector<VisibleChip> visible_timeline_chips(const TimelineLayout& l, std::span<const BassNote> notes,
                                                std::span<const std::uint64_t> reach) {
    const TimelineViewport vp = l.viewport();
    const std::uint64_t view_end = std::min(add_ms(vp.view_start_ms, vp.window_ms), vp.duration_ms);
    const NoteWindow w = note_window(notes, reach, vp.view_start_ms, view_end);
    const auto row_of = [&](const BassNote& n) { return std::min<std::uint64_t>(n.string, l.string_count - 1); };
    std::vector<VisibleChip> out;
    // The index i counts in the full notes span, not in the window, and is handed out in
    // VisibleChip so the painter can look the note up again.
    for (std::size_t i = w.first; i < w.last; ++i) {
        const BassNote& n = notes[i];
        if (!timeline_note_visible(l, n.start_ms, n.end_ms)) continue;
        Rect r = timeline_note_rect(l, n);
        // The next chip on the row, as the sort by row and left edge orders them: notes by start
        // begin left to right. Past this chip's end or the lanes' edge no later one shortens it.
        const std::uint64_t row = row_of(n);
        bool covered = false;
        // Runs on past w.last, because the chip that shortens this one may start outside the
        // window. The negated comparison also ends the scan on a NaN position.
        for (std::size_t j = i + 1; j < notes.size(); ++j) {
            const float x = timeline_note_rect(l, notes[j]).min.x;
            if (!(x - 1 < r.max.x) || x > l.notes.max.x + 1) break;
            if (row_of(notes[j]) != row || x < r.min.x) continue;
            const float least = r.min.x + timeline_fret_badge_width(n.fret) + 4;
            r.max.x = std::max(x - 1, least);
            // The next chip is at least its badge and 4 points wide, and its badge as wide.
            const float next_badge = timeline_fret_badge_width(notes[j].fret);
            // Covered means the next chip starts on the same whole pixel, has a badge at least as
            // wide and reaches this chip's end even at its least width. Example: chips at 100.2
            // and 100.6 with one-digit frets end at 122.2 and at least 122.6, so the first is
            // covered.
            covered = std::floor(x) == std::floor(r.min.x) && x <= l.notes.max.x &&
                      next_badge >= timeline_fret_badge_width(n.fret) && x + next_badge + 4 >= r.max.x;
            break;
        }
        out.push_back({i, r, covered});
    }
    return out;
}

float rect_distance_sq(const Rect& r, Vec2 p) {
    // An inverted rect has no inside, so it is infinitely far away instead of looking close.
    // Otherwise a point 3 to the right and 4 below gives 25, and a point inside gives 0.
    if (r.min.x > r.max.x || r.min.y > r.max.y) return std::numeric_limits<float>::infinity();
    const float dx = p.x < r.min.x ? r.min.x - p.x : (p.x > r.max.x ? p.x - r.max.x : 0.0f);
    const float dy = p.y < r.min.y ? r.min.y - p.y : (p.y > r.max.y ? p.y - r.max.y : 0.0f);
    return dx * dx + dy * dy;
}

NoteHit hit_test_timeline_note(const TimelineLayout& l, float x, float y, std::span<const BassNote> notes,
                               std::span<const std::uint64_t> reach) {
    const Vec2 p{x, y};
    if (!rect_has(l.notes, p)) return {};
    const TimelineViewport vp = l.viewport();
    const NoteWindow w =
        note_window(notes, reach, vp.view_start_ms, std::min(add_ms(vp.view_start_ms, vp.window_ms), vp.duration_ms));
    notes = notes.subspan(w.first, w.last - w.first);
    const BassNote* found = nullptr;
    Rect found_rect{};
    // Goes from last to first, so where boxes overlap the later note is hit, which matches the
    // earlier chip being cut short there. The returned pointer refers to the caller's notes and
    // lasts only as long as they do.
    for (std::size_t i = notes.size(); i-- > 0;) {
        const BassNote& n = notes[i];
        if (!timeline_note_visible(l, n.start_ms, n.end_ms)) continue;
        const Rect r = timeline_note_rect(l, n);
        if (rect_has(r, p)) {
            found = &n;
            found_rect = r;
            break;
        }
    }
    if (!found) {
        float best = std::numeric_limits<float>::infinity();
        for (const BassNote& n : notes) {
            if (!timeline_note_visible(l, n.start_ms, n.end_ms)) continue;
            const Rect r = timeline_note_rect(l, n);
            // Second chance for a near miss: a chip is usually 2 lower than its row, so points in
            // the gap between rows still find the nearest note.
            if (!rect_has(r.expand(2), p)) continue;
            const float d = rect_distance_sq(r, p);
            if (d <= best) {  // later notes win ties
                best = d;
                found = &n;
                found_rect = r;
            }
        }
    }
    if (!found) return {};
    // The last 8 form the resize handle, but only from a width of 26, so at least 18 are left to
    // grab the body.
    const bool handle = x >= found_rect.max.x - 8 && found_rect.width() >= 26;
    return {found, handle ? NoteHitPart::Handle : NoteHitPart::Body};
}

bool hit_loop_region(const TimelineLayout& l, const LoopRegion& loop, float x, float y) {
    const Vec2 p{x, y};
    // The loop's tint runs down through the notes lane, but only the bar and wave lanes react to
    // it. A disabled loop can be hit too.
    if (!rect_has(l.bar, p) && !rect_has(l.wave, p)) return false;
    const float xs = timeline_time_to_x(l, loop.start_ms), xe = timeline_time_to_x(l, loop.end_ms);
    return xs - 8 <= x && x <= xe + 8;
}

Rect loop_badge_rect(const TimelineLayout& l, float x, float half) {
    // A short bar lane makes the badge smaller rather than covered by the ring.
    const float room = (l.bar.max.y - (l.rect.min.y + canvas_focus_reach)) / 2;
    const float h = std::min(half, room), y = l.bar_text_center();
    return {{x - h, y - h}, {x + h, y + h}};
}

std::optional<Rect> loop_close_button_rect(const TimelineLayout& l, const LoopRegion& loop) {
    const float xs = timeline_time_to_x(l, loop.start_ms), xe = timeline_time_to_x(l, loop.end_ms);
    // From 42 on, the button fits between the letters: it spans xe - 23.5 to xe - 8.5, while B
    // starts at xe - 7 and A ends at xs + 7. NaN edges give no button.
    if (!(xe - xs >= 42)) return std::nullopt;
    // Where paint_loop draws it: clear of the focus ring, in the bar numbers' band.
    const Vec2 c{xe - 16, l.bar_text_center()};
    return Rect{{c.x - 7.5f, c.y - 7.5f}, {c.x + 7.5f, c.y + 7.5f}};
}

std::optional<Rect> loop_letter_rect(const TimelineLayout& l, float x) {
    if (!(l.lanes.min.x - 8 <= x && x <= l.lanes.max.x + 8)) return std::nullopt;
    constexpr float half = 7;
    // Near an edge the letter is pushed fully inside: with lanes from 100 to 500, x = 495 becomes
    // 493. The width test is there because clamp needs its lower bound not above the upper one.
    if (l.lanes.width() >= 2 * half) x = std::clamp(x, l.lanes.min.x + half, l.lanes.max.x - half);
    return loop_badge_rect(l, x, half);
}

// Lists the marks in the order A, button, B, the left-to-right order bar_label_start depends on.
// The tests have to match those in paint_loop, or labels would dodge marks that are not drawn.
std::vector<Rect> loop_bar_marks(const TimelineLayout& l, const std::optional<LoopRegion>& loop) {
    std::vector<Rect> marks;
    if (!loop) return marks;
    const float xs = timeline_time_to_x(l, loop->start_ms), xe = timeline_time_to_x(l, loop->end_ms);
    if (const auto a = loop_letter_rect(l, xs)) marks.push_back(*a);
    if (const auto button = loop_close_button_rect(l, *loop)) {
        const Rect sq = loop_badge_rect(l, button->center().x, 6.5f);
        if (l.lanes.min.x <= sq.min.x && sq.max.x <= l.lanes.max.x) marks.push_back(sq);
    }
    if (const auto b = loop_letter_rect(l, xe)) marks.push_back(*b);
    return marks;
}

namespace {
constexpr float bar_label_gap = 3;
bool overlaps(const Rect& m, float x, float width) {
    // The comparisons are strict, so a label exactly 3 from a mark is clear. That is where
    // bar_label_start puts it: a mark from 100 to 114 moves a label at 104 to 117.
    return x < m.max.x + bar_label_gap && m.min.x - bar_label_gap < x + width;
}
}  // namespace

float bar_label_start(std::span<const Rect> marks, float x, float width) {
    // Marks are few and sorted; pushing past one can only meet those after it.
    for (const Rect& m : marks)
        if (overlaps(m, x, width)) x = m.max.x + bar_label_gap;
    return x;
}

bool bar_label_clear(std::span<const Rect> marks, float x, float width) {
    return std::none_of(marks.begin(), marks.end(), [&](const Rect& m) { return overlaps(m, x, width); });
}

}  // namespace murrel_quindle::views
