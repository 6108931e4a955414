/*
 * Defines the geometry of the piano roll and the conversions between pixels and musical values.
 * One function splits the rectangle into keyboard, ruler, notes and velocity lane and picks the
 * visible time and pitch range; the rest read that layout to place notes and to turn positions
 * back into times and pitches.
 */
#include "murrel-quindle/views/dock/roll_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "murrel-quindle-engine/domain/note/tuning_table.hpp"

namespace murrel_quindle::views {

RollLayout piano_roll_layout(Rect rect, const Session& session, const SessionExtent* extent) {
    RollLayout l;
    const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
    // The lane takes 27 percent of the height within limits: 200 pixels gives 54, and 300 is
    // capped at 60.
    const float lane_h = std::clamp(0.27f * (y1 - y0), 42.0f, 60.0f);
    const float low_edge = y1 - lane_h;
    // The notes keep at least 64 pixels under the 18 pixel ruler, so in a short roll it is the
    // velocity lane that shrinks.
    const float note_bottom = std::isnan(low_edge) ? y0 + 82 : std::max(low_edge, y0 + 18 + 64);
    l.rect = rect;
    l.keyboard = {{x0, y0}, {x0 + 54, y1}};
    l.ruler = {{x0 + 54, y0}, {x1, y0 + 18}};
    l.notes = {{x0 + 54, y0 + 18}, {x1, note_bottom}};
    l.velocity_lane = {{x0 + 54, note_bottom}, {x1, y1}};
    const TimelineViewport vp =
        timeline_viewport(session, extent ? std::optional<std::uint64_t>(extent->end_ms) : std::nullopt);
    l.duration_ms = vp.duration_ms;
    l.window_ms = vp.window_ms;
    l.view_start_ms = vp.view_start_ms;

    const auto range = murrel_quindle_engine::domain::note::tuning_pitch_range(session.tuning);
    if (session.notes.empty()) {
        l.pitch_low = range.lowest;
        l.pitch_high = range.lowest + 15;
    } else {
        std::int32_t lo = std::numeric_limits<std::int32_t>::max(), hi = std::numeric_limits<std::int32_t>::min();
        if (extent) {
            lo = extent->lowest_pitch;
            hi = extent->highest_pitch;
        } else {
            for (const BassNote& n : session.notes) {
                lo = std::min(lo, n.pitch);
                hi = std::max(hi, n.pitch);
            }
        }
        // One spare row is left above and below the notes where the tuning allows; the limit
        // checks avoid signed overflow.
        l.pitch_high = std::min(range.highest, hi == std::numeric_limits<std::int32_t>::max() ? hi : hi + 1);
        l.pitch_low = std::max(range.lowest, lo == std::numeric_limits<std::int32_t>::min() ? lo : lo - 1);
    }
    // Notes all outside the range can leave the two crossed; grow from the tuning's range.
    if (l.pitch_low > l.pitch_high) std::swap(l.pitch_low, l.pitch_high);
    // Widens to at least 13 semitones, upwards first. With room above, 39 to 44 becomes 39 to 52;
    // the loop stops when both ends reach the tuning's limits.
    while (l.pitch_high - l.pitch_low < 13) {
        if (l.pitch_high < range.highest) ++l.pitch_high;
        else if (l.pitch_low > range.lowest) --l.pitch_low;
        else break;
    }
    return l;
}

float roll_time_to_x(const RollLayout& l, std::uint64_t t) { return time_to_x(t, l.viewport(), l.notes.min.x, l.notes.max.x); }

std::uint64_t roll_x_to_ms(const RollLayout& l, float x) { return x_to_time(x, l.viewport(), l.notes.min.x, l.notes.max.x); }

std::int32_t roll_pitch_at_y(const RollLayout& l, float y) {
    // Rows count down from the highest pitch, so row 3 under a top of 52 is 49. NaN and
    // out-of-range values are handled before the cast, which would be undefined for them.
    const float f = std::floor((y - l.notes.min.y) / l.row_height());
    std::int32_t i = 0;
    if (std::isnan(f)) i = 0;
    else if (f >= 2147483647.0f) i = std::numeric_limits<std::int32_t>::max();
    else if (f <= -2147483648.0f) i = std::numeric_limits<std::int32_t>::min();
    else i = static_cast<std::int32_t>(f);
    // The subtraction is done in 64 bits because a saturated row index would overflow 32.
    const std::int64_t p = static_cast<std::int64_t>(l.pitch_high) - i;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(p, l.pitch_low, l.pitch_high));
}

Rect roll_note_rect(const RollLayout& l, const BassNote& n) {
    const float xs = roll_time_to_x(l, n.start_ms), xe = roll_time_to_x(l, n.end_ms);
    // Very short notes are still 8 pixels wide, so they can be seen and hit.
    const float right = std::isnan(xe) ? xs + 8 : std::max(xe, xs + 8);
    // A note outside the shown pitches is placed in the nearest edge row instead of vanishing.
    const std::int64_t row = std::clamp<std::int64_t>(static_cast<std::int64_t>(l.pitch_high) - n.pitch, 0, l.rows() - 1);
    const float rh = l.row_height();
    const float cy = l.notes.min.y + (static_cast<float>(row) + 0.5f) * rh;
    const float h = std::min(std::max(rh - 1, 1.0f), 15.0f);
    return {{xs, cy - h / 2}, {right, cy + h / 2}};
}

// Only time decides visibility, which fits the edge-row placement of out-of-range pitches.
bool roll_note_visible(const RollLayout& l, const BassNote& n) { return span_visible(n.start_ms, n.end_ms, l.viewport()); }

}  // namespace murrel_quindle::views
