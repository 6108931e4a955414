/*
 * Keeps the roll's rectangles together with the time window and pitch range they show. A
 * RollLayout comes from piano_roll_layout, and the functions after it take that layout to convert
 * between time and x or from y to pitch, and to place a note.
 */
#pragma once

#include <cstdint>

#include "murrel-quindle/views/timeline/layout.hpp"
#include "murrel-quindle-engine/domain/note/bass_note.hpp"

// Geometry of the piano roll: keyboard column, ruler, note area and velocity lane.
namespace murrel_quindle::views {

using murrel_quindle_engine::domain::note::BassNote;

struct RollLayout {
    Rect rect{}, keyboard{}, ruler{}, notes{}, velocity_lane{};
    std::uint64_t duration_ms = 1000, view_start_ms = 0, window_ms = 1000;
    std::int32_t pitch_low = 28, pitch_high = 43;

    // The viewport takes the window before the start, the reverse of the field order above.
    TimelineViewport viewport() const { return {duration_ms, window_ms, view_start_ms}; }
    // Both end pitches count, so 28 to 43 gives 16 rows. The minimum of 1 keeps row_height from
    // dividing by zero when pitch_high is just below pitch_low.
    std::int32_t rows() const { return std::max(pitch_high - pitch_low + 1, 1); }
    float row_height() const { return (notes.max.y - notes.min.y) / static_cast<float>(rows()); }
};

// `extent`, when given, is session_extent(session).
RollLayout piano_roll_layout(Rect rect, const Session& session, const SessionExtent* extent = nullptr);

float roll_time_to_x(const RollLayout& layout, std::uint64_t t);
std::uint64_t roll_x_to_ms(const RollLayout& layout, float x);
std::int32_t roll_pitch_at_y(const RollLayout& layout, float y);
Rect roll_note_rect(const RollLayout& layout, const BassNote& note);
bool roll_note_visible(const RollLayout& layout, const BassNote& note);

}  // namespace murrel_quindle::views
