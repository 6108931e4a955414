#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "murrel-quindle-engine/domain/note/ops.hpp"
#include "ui-toolkit/geometry.hpp"

// The block of view and dialog memory that one GUI pass edits. The shell keeps a committed
// copy between frames and lends each pass a working copy, stored back only when the pass is
// kept. The views call it `ViewBlock`; the shell's own code calls it `UiState`: one type.
namespace murrel_quindle::views {

using murrel_quindle_engine::domain::note::NoteSelection;

// What the kit's press-release tracker keeps for one canvas between frames.
struct GestureTracker {
    std::optional<ui_toolkit::Vec2> press;
    std::uint64_t press_pass = 0;
    bool armed = false;
};

namespace timeline_drag {
struct Scrub {};
struct LoopStart {};
struct LoopEnd {};
struct Pan {
    float anchor_x = 0;
    std::uint64_t view_start_ms = 0;
};
struct NavWindow {
    float grab_offset = 0;
};
struct MoveNotes {
    std::int32_t string_delta = 0;
    std::uint64_t anchor_ms = 0;
    std::uint64_t anchor_row = 0;
    std::int64_t time_delta_ms = 0;
    NoteSelection ids;
};
struct ResizeNote {
    std::uint64_t end_at_press_ms = 0;
    std::uint64_t new_end_ms = 0;
    std::string note_id;
};
struct Marquee {
    bool additive = false;
    ui_toolkit::Vec2 anchor{};
    ui_toolkit::Vec2 corner{};
};
struct None {};
}  // namespace timeline_drag

// Variant index = the drag's tag; 8 (None) between drags.
using TimelineDrag = std::variant<timeline_drag::Scrub, timeline_drag::LoopStart, timeline_drag::LoopEnd,
                                  timeline_drag::Pan, timeline_drag::NavWindow, timeline_drag::MoveNotes,
                                  timeline_drag::ResizeNote, timeline_drag::Marquee, timeline_drag::None>;
inline constexpr std::size_t timeline_drag_idle = 8;

struct TimelineInteraction {
    std::optional<std::string> context_menu_note;  // Escape clears it
    ui_toolkit::Vec2 context_menu_anchor{};
    std::optional<std::string> hovered_note;
    TimelineDrag drag = timeline_drag::None{};
    GestureTracker timeline_gesture_tracker;
    // Two further interaction words; the shell only reads that they are 0 (no gesture).
    std::uint32_t gesture_word_a = 0;
    std::uint32_t gesture_word_b = 0;
};

namespace roll_drag {
struct Marquee {
    bool extend = false;
    ui_toolkit::Vec2 start{};
    ui_toolkit::Vec2 current{};
};
struct Move {
    std::int32_t pitch_delta = 0;
    ui_toolkit::Vec2 press{};
    NoteSelection ids;
    std::int64_t time_delta_ms = 0;
};
struct None {};
}  // namespace roll_drag

// Variant index = the drag's tag; 2 (None) between drags.
using RollDrag = std::variant<roll_drag::Marquee, roll_drag::Move, roll_drag::None>;
inline constexpr std::size_t roll_drag_idle = 2;

// PendingConfirm: what the unsaved-changes question will do.
enum class PendingConfirm : std::uint8_t { OpenPath = 0, Quit = 1, LoadDemo = 2, NewBlank = 3, None = 4 };

struct ViewBlock {
    // Fret digit entry of the keyboard shortcuts.
    std::optional<double> last_fret_digit_time;
    std::string fret_digit_text;
    // The file an unsaved-changes question holds back.
    std::optional<std::string> pending_path;

    // Timeline and piano roll.
    TimelineInteraction timeline;
    std::optional<std::string> velocity_drag_note;
    std::uint32_t roll_hover_kind = 0;
    std::int32_t roll_hover_pitch = 0;
    RollDrag roll_drag = roll_drag::None{};
    GestureTracker roll_gesture_tracker;

    // Split sizes.
    float timeline_split_ratio = 0.56f;
    float mixer_width = 384.0f;

    // Dialogs (u8 flags).
    std::uint8_t startup_open = 1;
    std::uint8_t settings_open = 0;
    std::uint8_t about_open = 0;
    std::uint8_t export_open = 0;
    std::uint8_t shortcuts_open = 0;
    PendingConfirm pending_confirm = PendingConfirm::None;

    // No drag of the timeline or piano roll is in progress.
    bool no_view_drag() const {
        return timeline.drag.index() == timeline_drag_idle && timeline.gesture_word_a == 0 &&
               timeline.gesture_word_b == 0 && roll_drag.index() == roll_drag_idle;
    }
    bool any_dialog_open() const {
        return startup_open || settings_open || about_open || export_open || shortcuts_open ||
               pending_confirm != PendingConfirm::None;
    }
};

}  // namespace murrel_quindle::views

namespace murrel_quindle::state {
using UiState = views::ViewBlock;
using views::PendingConfirm;
}  // namespace murrel_quindle::state
