#pragma once

#include <cstdint>
#include <string_view>

#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/model/app_state.hpp"

// Every change to the session's notes (tags 34 to 64, Undo and Redo included), with its undo
// label, selection rule, limits and audition.
namespace murrel_quindle::state::edit {

// Applies one record completely; other tags do nothing. Never fails: out-of-range values are
// clamped, missing ids and empty selections do nothing.
void apply_edit_action(AppState& state, const Action& action);

// One new note on a string at a fret, selected; the timeline grows for it when there is no audio.
void add_note(AppState& state, std::uint64_t string, std::uint8_t fret, std::uint64_t start_ms,
              std::uint64_t duration_ms);

// Records the notes, selection and tuning before an edit (and forgets the quantize source).
void push_undo(AppState& state, std::string_view label);

// Snaps the selected notes (all without a selection) from where they stood before the first
// Quantize of a run, so changing the grid and quantizing again never compounds.
void apply_quantize_action(AppState& state);

// Plays the note when audition on edit is on.
void audition_edit(AppState& state, const BassNote& note);
// A 520 ms audition, whatever the setting.
void request_note_audition(AppState& state, std::uint32_t pitch, std::uint8_t velocity, std::uint8_t technique);

}  // namespace murrel_quindle::state::edit
