#pragma once

#include <cstdint>
#include <optional>

#include "murrel-quindle-engine/domain/session/session.hpp"

// The visible time span shared by the timeline, the piano roll and follow-playhead.
namespace murrel_quindle::views {

using murrel_quindle_engine::domain::session::Session;

struct TimelineViewport {
    std::uint64_t duration_ms = 1000;
    std::uint64_t window_ms = 1000;
    std::uint64_t view_start_ms = 0;
    friend bool operator==(const TimelineViewport&, const TimelineViewport&) = default;
};

// Zoom clamped to 1..48; the window is at least 400 ms and at most the song; a stored view
// start too late is clamped here for display only.
// With `end_ms`, that is taken as session_end_ms(session).
TimelineViewport timeline_viewport(const Session& session, std::optional<std::uint64_t> end_ms = std::nullopt);

// Follow-playhead: the view start that brings a playhead before the view, or past its last
// eighth, back to a quarter of the window from the left; none while it shows well.
std::optional<std::uint64_t> follow_playhead_view_start(const TimelineViewport& vp, std::uint64_t playhead_ms);

// Helpers for the saturating arithmetic the views do on milliseconds.
std::uint64_t round_ms(double value) noexcept;          // half away from zero; <0 and NaN give 0
std::int64_t round_signed_ms(double value) noexcept;    // saturating; NaN gives 0
std::uint64_t add_ms(std::uint64_t a, std::uint64_t b) noexcept;
std::uint64_t sub_ms(std::uint64_t a, std::uint64_t b) noexcept;  // 0 below zero

// x of a time over a span [x0, x1]: double precision, narrowed to f32; t may lie before start.
float time_to_x(std::uint64_t t, const TimelineViewport& vp, float x0, float x1) noexcept;
// Time under an x over [x0, x1], clamped into the window and to the duration.
std::uint64_t x_to_time(float x, const TimelineViewport& vp, float x0, float x1) noexcept;
// The song span that shows: note.end >= start and note.start <= min(start + window, duration).
bool span_visible(std::uint64_t start, std::uint64_t end, const TimelineViewport& vp) noexcept;

}  // namespace murrel_quindle::views
