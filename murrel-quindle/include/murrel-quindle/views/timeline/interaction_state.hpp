#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/views/note_ids.hpp"
#include <string>
#include <variant>

#include "murrel-quindle/views/pointer_input.hpp"

// The timeline's memory between frames (kept in the application's view block).
namespace murrel_quindle::views {

namespace timeline_drag {
struct Scrub {};
struct LoopStart {};
struct LoopEnd {};
struct Pan {
    float anchor_x = 0;
    std::uint64_t view_start_ms = 0;  // at the press
};
struct NavWindow {
    float grab_offset = 0;  // points from the marker's left edge
};
struct MoveNotes {
    std::int32_t string_delta = 0;
    std::uint64_t anchor_ms = 0;
    std::uint64_t anchor_row = 0;
    std::int64_t time_delta_ms = 0;
    NoteIdSet ids;
    std::optional<DraggedSpan> span;  // of the notes moved, by row
};
struct ResizeNote {
    std::uint64_t end_at_press_ms = 0;
    std::uint64_t new_end_ms = 0;
    std::string note_id;
};
struct Marquee {
    bool additive = false;
    Vec2 anchor{};
    Vec2 corner{};
};
struct None {};
}  // namespace timeline_drag

// Variants in this order: Scrub, LoopStart, LoopEnd, Pan, NavWindow, MoveNotes, ResizeNote, Marquee, None.
using TimelineDrag = std::variant<timeline_drag::Scrub, timeline_drag::LoopStart, timeline_drag::LoopEnd, timeline_drag::Pan,
                                  timeline_drag::NavWindow, timeline_drag::MoveNotes, timeline_drag::ResizeNote,
                                  timeline_drag::Marquee, timeline_drag::None>;

struct TimelineInteraction {
    std::optional<std::string> context_menu_note;
    Vec2 context_menu_anchor{};
    // Opened from the keyboard: the menu holds the focus as a dialog does and gives it back
    // to the canvas when it closes.
    bool context_menu_keys = false;
    std::optional<std::string> hovered_note;  // one frame
    TimelineDrag drag = timeline_drag::None{};
    GestureTracker timeline_gesture_tracker;
};

inline bool timeline_dragging(const TimelineInteraction& st) { return !std::holds_alternative<timeline_drag::None>(st.drag); }

}  // namespace murrel_quindle::views
