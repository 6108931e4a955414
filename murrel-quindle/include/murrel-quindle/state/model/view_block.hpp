#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "murrel-quindle/views/dock/roll_state.hpp"
#include "ui-toolkit/geometry.hpp"
#include "murrel-quindle/views/timeline/interaction_state.hpp"

// The block of view and dialog state that one GUI pass edits. The shell keeps a committed
// copy between frames and lends each pass a working copy, stored back only when the pass is
// kept. The views edit it as their `ViewBlock`; the timeline and piano-roll memories are the
// views' own types, held here as they are.
namespace murrel_quindle::state {

// PendingConfirm: what the unsaved-changes question will do.
enum class PendingConfirm : std::uint8_t { OpenPath = 0, Quit = 1, LoadDemo = 2, NewBlank = 3, None = 4 };

struct UiState {
    // Fret digit entry of the keyboard shortcuts.
    std::optional<double> last_fret_digit_time;
    std::string fret_digit_text;
    // The file an unsaved-changes question holds back.
    std::optional<std::string> pending_path;

    // Timeline and piano roll (Escape closes the timeline's note menu).
    views::TimelineInteraction timeline;
    std::optional<std::string> velocity_drag_note;
    std::uint32_t roll_hover_kind = 0;
    std::int32_t roll_hover_pitch = 0;
    views::RollDrag roll_drag = views::roll_drag::None{};
    views::GestureTracker roll_gesture_tracker;
    // Where the piano roll was drawn this pass: the toasts float over its lower right corner,
    // clear of every button.
    std::optional<ui_toolkit::Rect> roll_rect;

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
    bool no_view_drag() const { return !views::timeline_dragging(timeline) && !views::roll_dragging(roll_drag); }
    bool any_dialog_open() const {
        return startup_open || settings_open || about_open || export_open || shortcuts_open ||
               pending_confirm != PendingConfirm::None;
    }
};

using ViewBlock = UiState;

}  // namespace murrel_quindle::state
