/*
 * Sends work to the engine's worker and folds the events that come back into AppState.
 * handle_job_events drains the worker, handle_job_event drops events whose ticket is no longer
 * current, and std::visit picks the apply_event overload for the event's type. Two tickets can be
 * live: the user's job in current_job and the background render of the notes' lane in
 * synth_render_ticket, both numbered from request_serial. Submitting a user's job drops a running
 * render, and synth_render_check, run after each drain, sends one again once no job is current.
 */
#include "murrel-quindle/state/jobs/jobs.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle/state/actions/apply.hpp"
#include "murrel-quindle/state/flows/flows.hpp"
#include "murrel-quindle-engine/service/worker/progress_lines.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/state/jobs/engine_errors.hpp"
#include "murrel-quindle/state/jobs/playback_errors.hpp"
#include "murrel-quindle/state/model/toasts.hpp"
#include "murrel-quindle/state/settings/save.hpp"
#include "zelo-kit/i18n/text_values.hpp"
#include "failure_words.hpp"
#include "replaced_audio.hpp"
#include "transcription_summary.hpp"

namespace murrel_quindle::state {

namespace worker = engine::service::worker;
namespace mix = engine::infra::playback::mix;
namespace session_ns = engine::domain::session;

namespace {

template <class... F>
struct Visit : F... {
    using F::operator()...;
};

// The result is for display and storage and may differ from the path's own bytes, so callers test
// is_valid_utf8 on the native path before adding it to the recent files.
std::string path_text(const std::filesystem::path& path) { return base_core::text::to_valid_utf8(path.native()); }

// The last component as text, none when there is none or it is not valid text.
std::optional<std::string> file_name_text(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || !base_core::text::is_valid_utf8(name)) return std::nullopt;
    return name;
}

// One stem alone counts as having no stems; has_stems in the session is set from this after the
// audio changes.
bool both_stems(const std::optional<SessionAudio>& audio) {
    return audio && audio->bass_stem.has_value() && audio->backing_stem.has_value();
}

// Only forgets the job: its cancel token is not fired, unlike in next_job_ticket. Whatever a
// handler still needs from current_job has to be read before this call.
void clear_job(AppState& state) { state.current_job.reset(); }

// What every replacement of the session resets.
void reset_editing(AppState& state) {
    // The selection and the undo entries belong to the notes of the old session, so they cannot
    // outlive it. The two lane flags are cleared too, which is why a handler that wants a new
    // render must ask for it after this call.
    state.selection.clear();
    engine::domain::note::clear_undo_history(state.undo);
    state.synth_stale = false;
    state.synth_lane_wanted = false;
    state.quantize_source.reset();
}

void store_snapshot(Session& session, const session_ns::PlaybackSnapshot& snapshot) { session.playback = snapshot; }

// "The file "take.wav" ends early: 12.3 s decoded of 60.0 s declared."
std::string early_end_text(const std::filesystem::path& path, const murrel_quindle_engine::infra::decode::EarlyEnd& end,
                           Locale locale) {
    // One decimal is kept, so 12.34 becomes "12.3"; the text is then put into the language's
    // number form below.
    char decoded[32], declared[32];
    std::snprintf(decoded, sizeof decoded, "%.1f", end.decoded_seconds);
    std::snprintf(declared, sizeof declared, "%.1f", end.declared_seconds);
    const std::string name = base_core::file::printable_text(path.filename().empty() ? path.native() : path.filename().native());
    const zelo_kit::i18n::Language language = locale_to_language(locale);
    return failure_words_filled("The file \"{file}\" ends early: {decoded} s decoded of {declared} s declared.", locale,
                                {{"file", name},
                                 {"decoded", zelo_kit::i18n::localize_number(decoded, static_cast<std::uint8_t>(language))},
                                 {"declared", zelo_kit::i18n::localize_number(declared, static_cast<std::uint8_t>(language))}});
}

// An older project names its song by a path; when that song did not load (moved, deleted or
// no longer audio) the project opened with its notes alone, which "Loaded" did not tell.
std::optional<std::string> missing_song_text(const AppState& state, const std::filesystem::path& project) {
    const Session& s = state.session;
    // None when the project names no song, or when audio is present that is not synthesized from
    // notes: the song loaded. What remains is a named song with no audio, or with only the notes'
    // own. It reads the installed session, so it is called after install_session.
    if (!s.source_audio_path || (state.session_audio && !state.session_audio->source_is_synth)) return std::nullopt;
    const std::filesystem::path song(*s.source_audio_path);
    const std::string song_name = base_core::text::shown_line(song.filename().empty() ? song.native() : song.filename().native());
    const std::string project_name =
        base_core::text::shown_line(project.filename().empty() ? project.native() : project.filename().native());
    // The error_code overload does not throw: a path whose status cannot be read gives false and
    // is told as not found, as is a directory under that name.
    std::error_code ec;
    const bool gone = !std::filesystem::is_regular_file(song, ec);
    if (gone)
        return failure_words_filled("The project's song \"{song}\" was not found: \"{project}\" opened with its notes alone. "
                                    "Put the song back where it was and open the project again.",
                                    state.settings.locale, {{"song", song_name}, {"project", project_name}});
    return failure_words_filled("The project's song \"{song}\" did not open: \"{project}\" opened with its notes alone.",
                                state.settings.locale, {{"song", song_name}, {"project", project_name}});
}

// Builds on a default Session, so nothing of the previous song carries over; only the chord
// display and follow choices come from the settings. Tempo stays empty until an analysis or a
// transcription brings a valid one.
Session imported_session(const AppState& state, const worker::AudioImported& e) {
    Session s;
    s.title = e.title;
    s.source_file_name = file_name_text(e.audio_path);
    s.source_audio_path = path_text(e.audio_path);
    s.audio_metadata = e.metadata;
    s.waveform_overview = e.waveform.buckets;
    s.waveform_levels = e.waveform.levels;
    s.tempo_bpm.reset();
    s.chord_display = state.settings.chord_display == ChordDisplay::Degree ? session_ns::ChordDisplayMode::Degree
                                                                            : session_ns::ChordDisplayMode::Absolute;
    s.follow_playhead = state.settings.follow_playhead;
    s.bass_lane = {1.0f, false, false};
    s.backing_lane = {1.0f, false, false};
    s.synth_lane = {1.0f, true, false};
    s.note_id_counter = 1;
    // Computed last because session_end_ms reads the session as filled in above.
    s.playback.end_ms = session_ns::session_end_ms(s);
    return s;
}

// Takes in a finished lane render. The ticket goes first, even when the audio is then dropped as
// out of date, because synth_render_check sends no new render while one is set.
void apply_event(AppState& state, worker::SynthTrackRendered& e) {
    state.synth_render_ticket.reset();
    state.synth_render_cancel.reset();
    // Notes changed since: the render check asks for them (a waiting Play keeps waiting).
    if (state.synth_stale || !state.session_audio) return;
    // Each lane taken in gets its own revision number, which goes into the audio along with the
    // new samples.
    state.synth_revision += 1;
    session_ns::replace_audio_revision(*state.session_audio, std::move(e.audio), state.synth_revision);
    // The exchange clears the waiting Play as it reads it, so one request starts playback at most
    // once. If the session is already playing, the flag is still cleared and the running playback
    // is moved to the new lane below.
    if (std::exchange(state.play_on_lane, false) && !is_playing(state.session)) {
        start_playing(state);
        return;
    }
    // With nothing playing, the new lane is simply there for the next Play.
    if (!is_playing(state.session)) return;
    // Fetches the player's current position first, so the restart goes on from where it is now and
    // not from the last stored snapshot. The snapshot may also show that playback has ended, hence
    // the second is_playing check.
    if (auto snap = mix::poll_playback(state.playback, state.session); snap && snap->status != 2)
        store_snapshot(state.session, *snap);
    if (!is_playing(state.session)) return;
    auto played = mix::play_session(state.playback, *state.session_audio, state.session);
    if (played) {
        store_snapshot(state.session, *played);
    } else {
        // The restart failed, so the session must stop counting as playing.
        state.session.playback.status = 0;
        push_toast(state, playback_failure_message(played.error(), state.settings.locale), ToastLevel::Error);
    }
}

// is_current also lets the lane render's ticket through; the check here keeps a render's progress
// off the user's job.
void apply_event(AppState& state, worker::JobProgress& e) {
    if (!state.current_job || state.current_job->ticket != e.ticket) return;
    // Needs the engine's line intact, so it runs before e.text is moved into the stage at the end.
    release_replaced_audio(state, e.text, e.fraction);
    state.current_job->progress = e.fraction;
    // The label is translated when the line is a known one and shown as the engine wrote it
    // otherwise; the stage keeps the engine's own line in both cases.
    const auto key = progress_line_key(e.text);
    state.current_job->label = key ? std::string(app_text(state.settings.locale, *key)) : e.text;
    state.current_job->stage = std::move(e.text);
}

// The player still reads the old session's buffers: it stops before they are replaced,
// whatever the flow that asked for the new session did before.
void install_session(AppState& state, Session session, std::optional<SessionAudio> audio) {
    mix::stop_playback(state.playback);
    state.session = std::move(session);
    // The incoming session may carry a playback status of its own, but the player has just been
    // stopped.
    state.session.playback.status = 0;
    state.session_audio = std::move(audio);
}

// The demo has no file behind it: the bundle of the previous project is let go and nothing is
// added to the recent files.
void apply_event(AppState& state, worker::DemoGrooveLoaded& e) {
    clear_job(state);
    install_session(state, std::move(e.session), std::move(e.audio));
    state.bundle_source.reset();
    reset_editing(state);
    state.committed_ui.startup_open = 0;
    push_toast(state, app_text_filled(state.settings.locale, "toast.demo_loaded", {{"title", "Midnight Pocket Groove"}}),
               ToastLevel::Info);
}

void apply_event(AppState& state, worker::AudioImported& e) {
    clear_job(state);
    // imported_session does not read the event's audio, so it makes no difference which argument
    // is evaluated first.
    install_session(state, imported_session(state, e), std::move(e.audio));
    state.bundle_source.reset();
    reset_editing(state);
    // A path that is not valid text is opened but kept out of the recent files.
    if (base_core::text::is_valid_utf8(e.audio_path.native())) add_recent_file(state, path_text(e.audio_path));
    if (e.early_end) push_toast(state, early_end_text(e.audio_path, *e.early_end, state.settings.locale), ToastLevel::Warning);
    // Comes last, when the new session and audio are in place and the finished import no longer
    // occupies current_job.
    flows::start_analysis(state);
}

// Arrives while its job is still running, so current_job stays. Without a valid tempo the session
// keeps the tempo and grid it had. If the job is cancelled later, undo_partial_analysis puts the
// earlier values back.
void apply_event(AppState& state, worker::AnalysisReady& e) {
    state.session.key_signature = e.analysis.key;
    state.session.chords = std::move(e.analysis.chords);
    if (e.analysis.tempo_valid) {
        state.session.tempo_bpm = e.analysis.bpm;
        state.session.grid_origin_ms = e.analysis.grid_origin_ms;
    }
}

// Playing on where it was over the session's audio as it now is; a failure is silent.
void replay_changed_audio(AppState& state) {
    // Status 0 means stopped: there is nothing to resume. Otherwise the position is read before
    // the stop and written back after it, because play_session starts from the session's position.
    if (state.session.playback.status == 0) return;
    const std::uint64_t position = state.session.playback.position_ms;
    mix::stop_playback(state.playback);
    state.session.playback.position_ms = position;
    if (state.session_audio) {
        if (auto played = mix::play_session(state.playback, *state.session_audio, state.session))
            store_snapshot(state.session, *played);
    }
}

void apply_event(AppState& state, worker::StemsReady& e) {
    if (state.session_audio) {
        session_ns::attach_session_stems(*state.session_audio, std::move(e.bass), std::move(e.backing));
        // Taken from the audio after the attach and not assumed from the event, so has_stems
        // cannot claim a stem that is not there.
        state.session.has_stems = both_stems(state.session_audio);
    }
    replay_changed_audio(state);
    push_toast(state, std::string(app_text(state.settings.locale, "toast.stems_ready")), ToastLevel::Info);
}

// Declared ahead because the handler below passes a late result on to it.
void apply_event(AppState& state, worker::JobCancelled& e);

void apply_event(AppState& state, worker::TranscriptionFinished& e) {
    // The worker may finish before it sees the Cancel the user pressed: the result is dropped.
    const auto& job = state.current_job;
    if (job && job->cancel && sync_core::cancel_token_is_cancelled(*job->cancel)) {
        // Taking the path of a real cancel also rolls back the key, chords, tempo and stems that
        // arrived earlier in the same job.
        worker::JobCancelled cancelled{e.ticket};
        apply_event(state, cancelled);
        return;
    }
    // `job` is a reference to state.current_job and is empty from here on. Playback then stops
    // before the audio it reads is replaced further down.
    clear_job(state);
    mix::stop_playback(state.playback);
    Session& s = state.session;
    s.playback.status = 0;
    auto& r = e.result;
    s.audio_metadata = r.metadata;
    s.waveform_overview = r.waveform.buckets;
    s.waveform_levels = r.waveform.levels;
    // An unusable tempo leaves the session's earlier tempo and grid origin as they were.
    if (r.tempo_valid) {
        s.tempo_bpm = r.bpm;
        s.grid_origin_ms = r.grid_origin_ms;
    }
    s.key_signature = r.key;
    s.chords = std::move(r.chords);
    // A transcription over notes or edits is one step of the history: Undo brings the notes
    // back, and the edits before it stay undoable.
    const bool keep_history = !s.notes.empty() || !state.undo.undo.empty() || !state.undo.redo.empty();
    // Has to run before s.notes is overwritten: the entry holds the old notes, selection and
    // tuning that Undo restores.
    if (keep_history)
        engine::domain::note::push_undo_entry(state.undo, "AI transcription", s.notes, state.selection, s.tuning);
    // Ids stay unique over the notes an undo may bring back.
    std::uint64_t counter = keep_history ? s.note_id_counter : 0;
    s.notes = std::move(r.notes);
    // Raises the counter to the highest number among the new ids: from 12, with "note-3" and
    // "note-15" coming in, it becomes 15. Ids that note_id_number cannot read are passed over.
    for (const BassNote& n : s.notes)
        if (auto k = note_id_number(n.id)) counter = std::max(counter, *k);
    s.note_id_counter = counter;
    state.session_audio = std::move(e.audio);
    state.synth_lane_wanted = false;  // the result's audio holds the lane of its notes
    s.has_stems = both_stems(state.session_audio);
    // Recomputed only once the new metadata, notes and audio are in place.
    s.playback.end_ms = session_ns::session_end_ms(s);
    const double seconds = static_cast<double>(session_ns::session_end_ms(s)) / 1000.0;
    // Zooms in on longer songs unless the zoom is already above 1.05. A song of 90 s gets 90 / 18
    // = 5.0, one of 600 s would get 33.3 and is held at 20, and one of 24 s or less keeps its
    // zoom.
    if (seconds > 24.0 && s.zoom <= 1.05f) s.zoom = std::clamp(static_cast<float>(seconds / 18.0), 1.0f, 20.0f);
    s.dirty = true;
    // Resets the same things as reset_editing except the undo history, which now holds the entry
    // pushed above. synth_lane_wanted was cleared earlier for both branches.
    if (keep_history) {
        state.selection.clear();
        state.synth_stale = false;
        state.quantize_source.reset();
    } else {
        reset_editing(state);
    }
    TranscriptionSummary summary = transcription_summary(s, s.notes.size(), s.chords.size(), state.settings.locale);
    push_toast(state, std::move(summary.text), summary.level);
}

// The key, chords, tempo and stems a cancelled transcription had already brought go: the
// header and the mixer show the session as it was before it started.
void undo_partial_analysis(AppState& state, AnalysisBefore before) {
    Session& s = state.session;
    s.key_signature = std::move(before.key);
    s.chords = std::move(before.chords);
    s.tempo_bpm = before.tempo_bpm;
    s.grid_origin_ms = before.grid_origin_ms;
    // Key, chords and tempo are restored even without audio; only the stems need it.
    if (!state.session_audio) return;
    SessionAudio& audio = *state.session_audio;
    // Changed when a stem is present on one side only, or when both are present but do not share
    // their data. The presence tests come first, so before's stems are dereferenced only when they
    // exist. With no stems before and two attached since, the first test already settles it.
    const bool stems_changed = !(audio.bass_stem.has_value() == before.bass_stem.has_value() &&
                                 audio.backing_stem.has_value() == before.backing_stem.has_value() &&
                                 (!audio.bass_stem || audio.bass_stem->shares_with(*before.bass_stem)) &&
                                 (!audio.backing_stem || audio.backing_stem->shares_with(*before.backing_stem)));
    // With the same stems still in place, playback is not interrupted for nothing.
    if (!stems_changed) return;
    audio.bass_stem = std::move(before.bass_stem);
    audio.backing_stem = std::move(before.backing_stem);
    // The id goes back together with the stems, so that it again names the audio it stood for.
    audio.audio_id = std::move(before.audio_id);
    s.has_stems = before.has_stems;
    replay_changed_audio(state);
}

// Which job stopped, where the window knows it: the user may have pressed Cancel on one job
// and a newer one may have replaced it.
std::optional<std::string> cancelled_job_text(const CurrentJob& job, Locale locale) {
    // `before` is the state saved for a transcription, so its presence identifies the job; it is
    // tested ahead of the file.
    if (job.before) return std::string(app_text(locale, "toast.cancelled_transcription"));
    if (job.file && (job.file->operation == FileOperation::OpenAudio || job.file->operation == FileOperation::OpenProject))
        return app_text_filled(locale, "toast.cancelled_opening",
                               {{"file", base_core::text::shown_line(file_name_text(job.file->path).value_or("file"))}});
    // The caller decides what none means: a cancel falls back to the general words, a failure
    // keeps its own message.
    return std::nullopt;
}

// The ticket is checked again because the lane render's cancel passes is_current too and must not
// end the user's job. The text, the saved state and then_pending all live in current_job, so they
// are taken before clear_job.
void apply_event(AppState& state, worker::JobCancelled& e) {
    if (!state.current_job || state.current_job->ticket != e.ticket) return;
    std::string text = cancelled_job_text(*state.current_job, state.settings.locale)
                           .value_or(std::string(app_text(state.settings.locale, "toast.cancelled")));
    std::optional<AnalysisBefore> before = std::move(state.current_job->before);
    // A cancelled save must not let the action that waited for it go ahead.
    if (state.current_job->then_pending) cancel_pending(state);
    clear_job(state);
    if (before) undo_partial_analysis(state, std::move(*before));
    push_toast(state, std::move(text), ToastLevel::Info);
}

void apply_event(AppState& state, worker::ExportFinished& e) {
    clear_job(state);
    const std::string file = base_core::text::shown_line(file_name_text(e.written_path).value_or("file"));
    const Locale locale = state.settings.locale;
    const auto kind = static_cast<std::uint8_t>(e.kind);
    // English names the kind short; the translations name it as the export dialog's row does.
    const std::string kind_text(locale == Locale::En ? export_kind_name(kind) : app_text(locale, export_row_key(kind)));
    push_toast(state, app_text_filled(locale, "toast.exported", {{"kind", kind_text}, {"file", file}}), ToastLevel::Success);
}

void apply_event(AppState& state, worker::BundleSaved& e) {
    // Read before clear_job, which would lose it.
    const bool then_pending = state.current_job && state.current_job->then_pending;
    clear_job(state);
    state.bundle_source = std::move(e.source_ref);
    state.session.project_path = base_core::text::to_valid_utf8(e.bundle_path);
    // Compares the session as it is now with the document that was written: a note edited while
    // the save ran leaves the session dirty, though the save succeeded.
    state.session.dirty = !(session_ns::session_to_document(state.session) == e.document);
    const std::filesystem::path path(e.bundle_path);
    if (base_core::text::is_valid_utf8(e.bundle_path)) add_recent_file(state, e.bundle_path);
    push_toast(state,
               app_text_filled(state.settings.locale, "toast.saved",
                               {{"file", base_core::text::shown_line(file_name_text(path).value_or("project.murq"))}}),
               ToastLevel::Success);
    // An ordinary save ends here. Otherwise the waiting action goes on only if nothing changed
    // during the save, so newer edits are not lost to it.
    if (!then_pending) return;
    // Saved as it stood when the question was asked: what the question held back goes on.
    if (state.session.dirty) cancel_pending(state);
    else carry_out_pending(state);
}

void apply_event(AppState& state, worker::BundleOpened& e) {
    clear_job(state);
    install_session(state, std::move(e.session), std::move(e.audio));
    state.bundle_source = std::move(e.source_ref);
    // Must precede the lane request at the end, which may set synth_stale; in the other order this
    // reset would wipe the request to render later.
    reset_editing(state);
    if (base_core::text::is_valid_utf8(e.project_path.native())) add_recent_file(state, path_text(e.project_path));
    // The title is read from the state because e.session has been moved out by now.
    push_toast(state, app_text_filled(state.settings.locale, "toast.loaded", {{"title", base_core::text::shown_line(state.session.title)}}),
               ToastLevel::Success);
    if (auto missing = missing_song_text(state, e.project_path)) push_toast(state, std::move(*missing), ToastLevel::Warning);
    // The project shows at once; its notes' lane follows. Unasked, playing renders it first.
    if (e.synth_lane_pending && !request_synth_render(state)) state.synth_stale = true;
}

// Gathers what it needs from current_job, and only if the ticket matches, before that job is
// cleared. A failed lane render thus gets neither the file nor the cancel words of the user's job.
void apply_event(AppState& state, worker::JobFailed& e) {
    // A job on one of the user's files says which file and what it was doing.
    std::optional<FileTask> task;
    bool then_pending = false;
    const Locale locale = state.settings.locale;
    std::optional<std::string> cancelled;
    if (state.current_job && state.current_job->ticket == e.ticket) {
        task = state.current_job->file;
        then_pending = state.current_job->then_pending;
        cancelled = cancelled_job_text(*state.current_job, locale);
    }
    clear_job(state);
    // A save the unsaved-changes question asked for did not happen: nothing goes on.
    if (then_pending) cancel_pending(state);
    std::string text = task ? file_failure_message(*task, e.message, e.field, locale)
                            : engine_error_message(e.message, locale, song_name(state.session));
    // A stop the engine reports as its failure names the job as a Cancel does.
    if (cancelled && text == failure_words("Operation cancelled.", locale))
        return push_toast(state, std::move(*cancelled), ToastLevel::Info);
    push_toast(state, std::move(text), ToastLevel::Error);
}

// With both tickets empty nothing matches, so events from cancelled or replaced work are dropped
// on arrival.
bool is_current(const AppState& state, JobTicket ticket) {
    return (state.synth_render_ticket && *state.synth_render_ticket == ticket) ||
           (state.current_job && state.current_job->ticket == ticket);
}

}  // namespace

// The serial goes up with each ticket, the generation only when the new job supersedes the old
// ones. From generation 3 and serial 7, a superseding call gives {4, 7} and a plain one after it
// {4, 8}.
JobTicket next_job_ticket(AppState& state, bool supersede) {
    if (supersede) {
        // current_job is emptied as well as cancelled, so events the worker still sends for it no
        // longer match a ticket. A job without a token is only forgotten.
        if (auto job = std::exchange(state.current_job, std::nullopt); job && job->cancel)
            sync_core::cancel_token_fire(*job->cancel);
        state.session_generation += 1;
        drop_synth_render(state);
    }
    const JobTicket ticket{state.session_generation, state.request_serial};
    state.request_serial += 1;
    return ticket;
}

void submit_job(AppState& state, EngineJob job) {
    // The worker takes one job at a time: the user's job does not wait behind a long lane
    // render, which starts again once the job is done.
    if (state.synth_render_ticket) {
        // Read first, since drop_synth_render clears play_on_lane. With synth_lane_wanted set,
        // synth_render_check sends the render again even if nothing is playing.
        const bool waiting = state.play_on_lane;
        drop_synth_render(state);
        state.synth_lane_wanted = true;
        // Play is not held up by the user's job: the lane is taken up once rendered.
        if (waiting && state.session_audio) start_playing(state);
    }
    // A submit_hook, when set, takes the worker's place. With neither of them the job fails in
    // words the user sees.
    std::expected<void, std::string> sent;
    if (state.submit_hook) sent = state.submit_hook(std::move(job));
    else if (!state.worker)
        sent = std::unexpected(std::string(failure_words(worker::worker_unavailable_text, state.settings.locale)));
    else sent = worker::submit_engine_job(*state.worker, std::move(job));
    if (sent) return;
    // The job will not run, so no event would come to clear it; left in place it would also hold
    // back synth_render_check.
    state.current_job.reset();
    push_toast(state, std::string(failure_words(sent.error(), state.settings.locale)), ToastLevel::Error);
}

// Single entry for events: nothing reaches apply_event without a current ticket.
void handle_job_event(AppState& state, worker::EngineEvent event) {
    if (!is_current(state, worker::event_ticket(event))) return;
    if (auto* rendered = std::get_if<worker::SynthTrackRendered>(&event)) {
        // Only the render ticket makes a rendered lane current.
        if (!state.synth_render_ticket || *state.synth_render_ticket != rendered->ticket) return;
    }
    // An event type without an apply_event overload does not compile, so a new alternative in
    // EngineEvent needs a handler above.
    std::visit([&](auto& e) { apply_event(state, e); }, event);
}

// The queue is emptied before any event is applied, since a handler may itself submit work.
// Tickets are checked one by one while applying, so an event can make later ones of the same batch
// out of date.
void handle_job_events(AppState& state) {
    expire_toasts(state);
    std::vector<worker::EngineEvent> events;
    if (state.worker) {
        for (;;) {
            auto e = worker::receive_engine_event(*state.worker);
            if (!e) break;
            events.push_back(std::move(*e));
        }
    }
    if (!events.empty()) state.note_reach_stale = true;
    for (auto& e : events) handle_job_event(state, std::move(e));
    // Comes after the events, so a job that has just finished no longer blocks the render; it also
    // runs when no event came.
    synth_render_check(state);
}

// Sends a render only while no render or user's job is current. A wanted lane is rendered at once;
// a merely stale one waits until the session plays or a Play waits for it, so editing notes while
// stopped costs no rendering.
void synth_render_check(AppState& state) {
    if (state.synth_render_ticket || state.current_job) return;
    if (!state.synth_lane_wanted &&
        (!state.synth_stale || (state.session.playback.status == 0 && !state.play_on_lane)))
        return;
    request_synth_render(state);
}

bool request_synth_render(AppState& state) {
    // A Play waiting for the lane waits for this render instead.
    const bool waiting = state.play_on_lane;
    // Cancels the render under way, whose notes may be out of date. This also clears play_on_lane,
    // hence the copy above and its return below.
    drop_synth_render(state);
    state.play_on_lane = waiting;
    // Drawn from the same counters as next_job_ticket without superseding, so it cannot equal the
    // ticket of a user's job.
    const JobTicket ticket{state.session_generation, state.request_serial};
    state.request_serial += 1;
    worker::RenderSynthTrack job{state.session.notes, ticket, session_ns::session_end_ms(state.session)};
    // Kept aside because the job, token included, is moved away when sent.
    const sync_core::CancelToken cancel = job.cancel;
    // Stands when there is neither hook nor worker: the function returns false without a toast and
    // the caller decides what follows.
    std::expected<void, std::string> sent = std::unexpected(std::string());
    if (state.submit_hook) sent = state.submit_hook(std::move(job));
    else if (state.worker) sent = worker::submit_engine_job(*state.worker, std::move(job));
    // The stale and wanted flags are still as they were, so a later synth_render_check tries
    // again.
    if (!sent) return false;
    state.synth_render_ticket = ticket;
    state.synth_render_cancel = cancel;
    // Cleared only once the render is sent. If synth_stale is set again before the result arrives,
    // the SynthTrackRendered handler discards that result.
    state.synth_stale = false;
    state.synth_lane_wanted = false;
    return true;
}

// Clearing the ticket matters as much as firing the token: a render that finishes anyway is then
// no longer current. A waiting Play is dropped too, so callers that want to keep it save
// play_on_lane first.
void drop_synth_render(AppState& state) {
    if (state.synth_render_cancel) sync_core::cancel_token_fire(*state.synth_render_cancel);
    state.synth_render_cancel.reset();
    state.synth_render_ticket.reset();
    state.play_on_lane = false;
}

// Does nothing without audio. When the player refuses, the stored playback state stays as it was
// and the user gets the reason.
void start_playing(AppState& state) {
    if (!state.session_audio) return;
    auto played = mix::play_session(state.playback, *state.session_audio, state.session);
    if (played) store_snapshot(state.session, *played);
    else push_toast(state, playback_failure_message(played.error(), state.settings.locale), ToastLevel::Error);
}

// Reads the number of a "note-<digits>" id: "note-12" gives 12 and "note-007" gives 7, while
// "note-" and "note-1a" give none.
std::optional<std::uint64_t> note_id_number(std::string_view id) {
    if (id.size() < 5 || !id.starts_with("note-")) return std::nullopt;
    std::string_view digits = id.substr(5);
    // std::from_chars takes no leading plus, so one is removed here: "note-+7" gives 7, "note-++7"
    // none.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Catches numbers too large for 64 bits: 18446744073709551615 is still read, one more gives
    // none.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Matches the whole line exactly; a line with anything added finds no key, and the JobProgress
// handler then shows it untranslated.
std::optional<std::string_view> progress_line_key(std::string_view line) {
    namespace lines = worker::progress_lines;
    static constexpr std::pair<std::string_view, std::string_view> keys[] = {
        {lines::decoding_audio_file, "job.decoding_file"}, {lines::building_waveform, "job.building_waveform"},
        {lines::verifying_project, "job.verifying_project"}, {lines::decoding_embedded, "job.decoding_embedded"},
        {lines::packing_bundle, "job.packing_bundle"},     {lines::synthesizing_demo, "job.synthesizing_demo"},
        {lines::exporting_file, "job.exporting_file"},
    };
    for (const auto& [text, key] : keys)
        if (text == line) return key;
    return std::nullopt;
}

// Uses the same numbering as export_kind_name, so a new kind has to be added to both. 0 and
// unknown numbers fall to the MIDI row.
std::string_view export_row_key(std::uint8_t kind) {
    switch (kind) {
        case 1: return "export.pdf";
        case 2: return "export.text";
        case 3: return "export.bass_wav";
        case 4: return "export.nobass_wav";
        default: return "export.midi";
    }
}

// The English names used in the export toast; other languages take the text of export_row_key. An
// unknown number is named MIDI, matching the default there.
std::string_view export_kind_name(std::uint8_t kind) {
    switch (kind) {
        case 0: return "MIDI";
        case 1: return "PDF Bass Tab";
        case 2: return "Plain Text";
        case 3: return "Bass Stem WAV";
        case 4: return "No-Bass Backing WAV";
    }
    return "MIDI";
}

}  // namespace murrel_quindle::state
