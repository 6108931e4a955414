#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "murrel-quindle/state/model/app_state.hpp"
#include "murrel-quindle/views/note_window.hpp"

// The read-only snapshot of the application state built for each GUI pass and handed to the
// menus, dialogs and views (as their `FrameView`). It holds references into the state, valid
// for the one pass.
namespace murrel_quindle::state {

struct AppViewModel {
    const Session& session;
    const NoteSelection& selection;
    const AiReadiness& ai_readiness;
    std::span<const std::string> recent_files;
    std::span<const ToastItem> toast_items;
    std::string_view status_main;
    std::string_view status_right;
    std::optional<std::string_view> undo_label;
    std::optional<std::string_view> redo_label;

    // The running job.
    bool busy = false;
    float progress = 0.0f;                   // 0 when not busy
    std::optional<std::string_view> busy_text;
    bool cancellable = false;                // busy and the job carries a cancellation token
    bool saving_for_question = false;        // the save the unsaved-changes question asked for runs
    bool play_starting = false;              // Play waits for the synth lane of the current notes

    zelo_kit::theme::AppearanceWord appearance{};
    std::array<float, 7> meter_levels{};     // 0..1; all 0 unless playing
    bool can_paste = false;
    bool can_undo = false;
    bool can_redo = false;
    bool audition_on_edit = true;
    bool auto_separate_bass = true;
    bool files_hovered = false;
    bool first_pass = false;                 // pass 0 of the frame: take wheel and such input only now
    Locale locale = Locale::En;
    // The notes' reach (build_note_reach), for finding the notes of a time span by halving;
    // empty: the views look at every note.
    std::span<const std::uint64_t> note_reach{};
    // session_extent(session), when known: the layouts then walk no notes.
    const views::SessionExtent* extent = nullptr;
    // With the extent: the one selected note (none when not exactly one is selected).
    const BassNote* selected_note = nullptr;

    zelo_kit::i18n::Language language() const { return locale_to_language(locale); }
    bool stems_ready() const { return session.has_stems; }
};

using FrameView = AppViewModel;

AppViewModel build_view_model(const AppState& state, const std::array<float, 7>& meter_levels, bool first_pass);

}  // namespace murrel_quindle::state
