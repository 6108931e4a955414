#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "murrel-quindle/state/model/app_state.hpp"

// Long work goes to the engine worker under job tickets; once per frame the worker's events
// are drained and applied, and events of superseded jobs are dropped.
namespace murrel_quindle::state {

// With supersede: the current job is taken away (its token fired), the generation rises and a
// pending synth render is forgotten.
JobTicket next_job_ticket(AppState& state, bool supersede);
// The caller has installed its CurrentJob; a refused job removes it and shows an error toast.
void submit_job(AppState& state, EngineJob job);
void handle_job_events(AppState& state);
// Applies one event as if drained (dropped when it is not current).
void handle_job_event(AppState& state, engine::service::worker::EngineEvent event);
// After the events of a frame: renders stale notes while playing.
void synth_render_check(AppState& state);
// Asks the worker for the notes' synth lane now; false when it could not be asked.
bool request_synth_render(AppState& state);
// Forgets the synth lane render under way and stops it: its lane would no longer be used.
// A start of playing that waited for it is given up.
void drop_synth_render(AppState& state);
// Starts or resumes the player on the session's audio; a refusal is told in a toast.
void start_playing(AppState& state);

// "note-12" gives 12; "note-", "note-+", "note--3", "note-3a" and overflow give none.
std::optional<std::uint64_t> note_id_number(std::string_view id);

// "MIDI", "PDF Bass Tab", "Plain Text", "Bass Stem WAV", "No-Bass Backing WAV".
std::string_view export_kind_name(std::uint8_t kind);
// The catalogue key of a file job's progress line; none for a line the worker sends translated.
std::optional<std::string_view> progress_line_key(std::string_view line);
// The export dialog's catalogue key for the kind's row.
std::string_view export_row_key(std::uint8_t kind);

}  // namespace murrel_quindle::state
