/*
 * Finds by binary search the index range of notes that may touch a time span, and sums up a
 * session's end and pitch range. Notes must be ordered by start, and the reach array rebuilt
 * whenever they change.
 */
#include "murrel-quindle/views/note_window.hpp"

#include <algorithm>
#include <limits>

namespace murrel_quindle::views {

void build_note_reach(std::span<const BassNote> notes, std::vector<std::uint64_t>& reach) {
    reach.resize(notes.size());
    std::uint64_t latest = 0;
    // Running maximum of the ends: 500, 200, 800 becomes 500, 500, 800, which never falls and so
    // can be searched.
    for (std::size_t i = 0; i < notes.size(); ++i) reach[i] = latest = std::max(latest, notes[i].end_ms);
}

NoteWindow note_window(std::span<const BassNote> notes, std::span<const std::uint64_t> reach, std::uint64_t from,
                       std::uint64_t to) {
    NoteWindow w;
    w.last = static_cast<std::size_t>(
        std::partition_point(notes.begin(), notes.end(), [to](const BassNote& n) { return n.start_ms <= to; }) -
        notes.begin());
    // With a reach of the wrong size, first keeps its initial value.
    if (reach.size() == notes.size())
        w.first = static_cast<std::size_t>(
            std::partition_point(reach.begin(), reach.begin() + static_cast<std::ptrdiff_t>(w.last),
                                 [from](std::uint64_t r) { return r < from; }) -
            reach.begin());
    return w;
}

NoteWindow moved_note_window(std::span<const BassNote> notes, std::span<const std::uint64_t> reach, std::uint64_t from,
                             std::uint64_t to, std::int64_t delta_ms) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // Negated as unsigned, so even the lowest int64 value does not overflow.
    const std::uint64_t d = delta_ms < 0 ? 0 - static_cast<std::uint64_t>(delta_ms) : static_cast<std::uint64_t>(delta_ms);
    const auto back = [&](std::uint64_t t) {
        // Saturates at both ends. A shift of +300 turns 1000..2000 into 700..1700.
        if (delta_ms >= 0) return t > d ? t - d : 0;
        return t > top - d ? top : t + d;
    };
    return note_window(notes, reach, back(from), back(to));
}

SessionExtent session_extent(const murrel_quindle_engine::domain::session::Session& session) {
    SessionExtent e;
    e.end_ms = murrel_quindle_engine::domain::session::session_end_ms(session);
    e.has_notes = !session.notes.empty();
    if (!e.has_notes) return e;
    const auto [lo, hi] = std::ranges::minmax_element(session.notes, {}, &BassNote::pitch);
    e.lowest_pitch = lo->pitch;
    e.highest_pitch = hi->pitch;
    return e;
}

}  // namespace murrel_quindle::views
