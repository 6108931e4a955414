/*
 * Builds the smallest sessions and notes the view tests need, so that a test sets just the fields
 * it checks. A test pushes the notes it builds into a session itself.
 */
#pragma once

#include <set>
#include <string>

#include "murrel-quindle/views/action_text.hpp"
#include "murrel-quindle/views/frame.hpp"
#include "view_frame.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"

// Hand-made sessions for the view tests.
namespace murrel_quindle::views::testing {

using murrel_quindle_engine::domain::note::BassNote;
using murrel_quindle_engine::domain::session::AudioMetadata;

// The end is an absolute time like the start, not a length, and neither is checked here.
inline BassNote note(std::string id, std::uint64_t start, std::uint64_t end, std::int32_t pitch, std::size_t string = 0,
                     std::uint8_t velocity = 96) {
    BassNote n;
    n.id = std::move(id);
    n.start_ms = start;
    n.end_ms = end;
    n.pitch = pitch;
    n.string = string;
    n.velocity = velocity;
    return n;
}

// A song of the length with audio.
inline Session song(std::uint64_t duration_ms, float zoom = 1, std::uint64_t scroll = 0) {
    Session s;
    AudioMetadata a;
    a.duration_ms = duration_ms;
    a.sample_rate = 44100;
    a.channels = 2;
    // Without this metadata the session would count as having no audio.
    s.audio_metadata = a;
    s.zoom = zoom;
    s.scroll_ms = scroll;
    return s;
}

}  // namespace murrel_quindle::views::testing
