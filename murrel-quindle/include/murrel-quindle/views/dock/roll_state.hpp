#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/views/note_ids.hpp"
#include <string>
#include <variant>

#include "murrel-quindle/views/pointer_input.hpp"

// The piano roll's memory between frames (kept in the application's view block).
namespace murrel_quindle::views {

namespace roll_drag {
struct Marquee {
    bool extend = false;
    Vec2 start{};
    Vec2 current{};
};
struct Move {
    std::int32_t pitch_delta = 0;
    Vec2 press{};
    NoteIdSet ids;
    std::int64_t time_delta_ms = 0;
    std::optional<DraggedSpan> span;  // of the notes moved, by pitch
};
struct None {};
}  // namespace roll_drag

// Tags 0 Marquee, 1 Move, 2 None.
using RollDrag = std::variant<roll_drag::Marquee, roll_drag::Move, roll_drag::None>;

inline bool roll_dragging(const RollDrag& drag) { return !std::holds_alternative<roll_drag::None>(drag); }

}  // namespace murrel_quindle::views
