/*
 * Gathers from the application state what one frame shows. The result holds pointers and text
 * views into the state, such as the selected note and the undo labels, so it must be used before
 * the state changes and must not outlive it.
 */
#include "murrel-quindle/state/model/frame_view.hpp"

namespace murrel_quindle::state {

AppViewModel build_view_model(const AppState& state, const std::array<float, 7>& meter_levels, bool first_pass) {
    const auto& undo = state.undo;
    AppViewModel view{state.session,
                      state.selection,
                      state.ai_readiness,
                      state.settings.recent_files,
                      state.toast_items,
                      state.status_main,
                      state.status_right,
                      undo.undo.empty() ? std::nullopt : std::optional<std::string_view>(undo.undo.back().label),
                      undo.redo.empty() ? std::nullopt : std::optional<std::string_view>(undo.redo.back().label),
                      false,
                      0.0f,
                      std::nullopt,
                      false};
    view.play_starting = state.play_on_lane;
    if (state.current_job) {
        view.busy = true;
        view.progress = state.current_job->progress;
        view.busy_text = state.current_job->label;
        view.cancellable = state.current_job->cancel.has_value();
        view.saving_for_question = state.current_job->then_pending;
    }
    view.appearance = state.appearance;
    view.meter_levels = meter_levels;
    view.can_paste = !state.clipboard.empty();
    view.can_undo = !undo.undo.empty();
    view.can_redo = !undo.redo.empty();
    view.audition_on_edit = state.settings.audition_on_edit;
    view.auto_separate_bass = state.settings.auto_separate_bass;
    view.files_hovered = state.files_hovering;
    view.first_pass = first_pass;
    // The reach data must have one entry per note and not be marked stale. With 12 notes and 11
    // entries, reach, extent and selected note are all left unset rather than paired with the
    // wrong notes.
    if (state.note_reach.size() == state.session.notes.size() && !state.note_reach_stale) {
        view.note_reach = state.note_reach;
        view.extent = &state.extent;
        // The stored index may lie past the end of the present notes; the check keeps the pointer
        // inside the vector.
        if (state.selected_note && *state.selected_note < state.session.notes.size())
            view.selected_note = &state.session.notes[*state.selected_note];
    }
    view.locale = state.settings.locale;
    return view;
}

}  // namespace murrel_quindle::state
