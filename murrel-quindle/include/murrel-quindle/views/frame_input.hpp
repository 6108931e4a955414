#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>
#include <set>

#include "murrel-quindle/views/note_ids.hpp"
#include <string>

#include "murrel-quindle/views/dock/roll_state.hpp"
#include "murrel-quindle/views/timeline/interaction_state.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"

// What the timeline and the piano roll read of the frame and keep of their own.
namespace murrel_quindle::views {

using murrel_quindle_engine::domain::session::Session;

// The read-only frame record the views draw from.
struct FrameView {
    const Session& session;
    const NoteIdSet& selection;
    std::uint8_t locale = 0;  // settings Locale index
    bool first_pass = true;
    bool files_hovered = false;
    struct Job {
        bool running = false;
        float fraction = 0;
        std::optional<std::string> text;
        bool cancellable = false;
    } job{};
    bool undo_available = false, redo_available = false;
    std::optional<std::string> undo_label{}, redo_label{};  // newest entries
    std::array<std::uint8_t, 4> appearance{1, 0, 0, 0};  // density, reduced motion, theme, accent
    bool audition_on_edit = false, auto_separate = false;
    std::vector<std::string> recent_files{};
    std::array<float, 7> meter_levels{};  // zero while not playing
};

enum class PendingConfirm : std::uint8_t { OpenPath = 0, Quit = 1, LoadDemo = 2, NewBlank = 3, None = 4 };

// The views' memory lent for one pass.
struct ViewBlock {
    float timeline_split_ratio = 0.56f;
    float mixer_width = 384;
    TimelineInteraction timeline;
    std::optional<std::string> velocity_drag_note;
    std::uint32_t roll_hover_kind = 0;  // 0 nothing, 1 a keyboard key; one frame
    std::int32_t roll_hover_pitch = 0;
    RollDrag roll_drag = roll_drag::None{};
    GestureTracker roll_gesture_tracker;
    std::uint8_t startup_open = 1, settings_open = 0, about_open = 0, export_open = 0, shortcuts_open = 0;
    PendingConfirm pending_confirm = PendingConfirm::None;
};

// English texts of the keys these views show (the application catalogue takes over these).
std::string view_text(std::uint8_t locale, std::string_view key);

// The kit Language of a settings Locale: the two differ only in the order of Spanish (6)
// and French (7).
std::uint8_t locale_language(std::uint8_t locale);

}  // namespace murrel_quindle::views
