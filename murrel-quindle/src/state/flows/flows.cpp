/*
 * Carries out the user's actions on the AppState: opening, starting blank, loading the demo,
 * analysing, exporting and saving. The slow actions follow one pattern: take a ticket, describe
 * the work in current_job, then pass a worker job with the same ticket to submit_job. Paths come
 * from a dialog or from the caller, and a path to open waits for a confirmation when the session
 * has unsaved changes. Saving and exporting hand the worker a document or view built from the
 * session beforehand.
 */
#include "murrel-quindle/state/flows/flows.hpp"

#include <system_error>

#include "base-core/os_error_text.hpp"
#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/domain/session/conversion.hpp"
#include "murrel-quindle-engine/infra/decode/demo.hpp"
#include "murrel-quindle-engine/infra/bundle/writer.hpp"
#include "murrel-quindle-engine/infra/playback/mix/controller.hpp"
#include "murrel-quindle-engine/service/export/file_writer.hpp"
#include "murrel-quindle-engine/service/export/kind.hpp"
#include "murrel-quindle/state/file_dialogs/file_dialogs.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/state/jobs/jobs.hpp"
#include "murrel-quindle/state/model/toasts.hpp"
#include "state/jobs/failure_words.hpp"
#include "state/jobs/replaced_audio.hpp"

namespace murrel_quindle::state::flows {
namespace {

namespace worker = murrel_quindle_engine::service::worker;
namespace session_ns = murrel_quindle_engine::domain::session;
namespace bundle = murrel_quindle_engine::infra::bundle;
namespace mix = murrel_quindle_engine::infra::playback::mix;
namespace exports = murrel_quindle_engine::service::exports;
namespace dialogs = file_dialogs;

void stop(AppState& state) {
    mix::stop_playback(state.playback);
    state.session.playback.status = 0;
}

// What every fresh session starts from besides the session itself.
void reset_editing(AppState& state) {
    // bundle_source_of prefers this over everything else, so a value left from the previous
    // session would put the old song into the new project.
    state.bundle_source.reset();
    state.selection.clear();
    murrel_quindle_engine::domain::note::clear_undo_history(state.undo);
    // start_analysis reads these flags to decide whether a lane has to be rendered, so they must
    // not outlast the session they describe.
    state.synth_stale = false;
    state.synth_lane_wanted = false;
    state.play_on_lane = false;
    state.quantize_source.reset();
    state.committed_ui.startup_open = 0;
}

// Why no dialog showed, in the window's language (the dialog's own words stay as they came).
std::string dialog_failure_text(std::string_view text, Locale locale) {
    constexpr std::string_view failed = "File dialog failed: ";
    // The fixed part is cut off so that the sentence can be translated around the detail: "File
    // dialog failed: no pipe" leaves "no pipe" to fill in.
    if (text.starts_with(failed))
        return failure_words_filled("File dialog failed: {detail}", locale, {{"detail", text.substr(failed.size())}});
    return std::string(failure_words(text, locale));
}

// The chosen path, or nothing (cancelled, or no dialog: then a toast says why).
std::optional<std::filesystem::path> chosen(AppState& state, const dialogs::DialogAnswer& answer) {
    // Only an error brings a toast. Cancelling is a valid answer that holds no path, and it is
    // returned below without a word.
    if (!answer) {
        push_toast(state, dialog_failure_text(answer.error().message(), state.settings.locale), ToastLevel::Error);
        return std::nullopt;
    }
    return *answer;
}

bool is_existing_file(const std::string& path) {
    std::error_code ec;
    // With the error code this does not throw on a path that cannot be examined; it gives false.
    return std::filesystem::is_regular_file(path, ec);
}

// The session's decoded song (shared, not copied), when it holds one.
std::optional<bundle::InMemorySource> song_in_memory(const AppState& state) {
    // Audio rendered from the notes is not a song and must not be packed as one.
    if (!state.session_audio || state.session_audio->source_is_synth) return std::nullopt;
    const Session& s = state.session;
    // Without a source file the title supplies the name: "My Song" gives "My-Song.wav".
    std::string name = s.source_file_name ? *s.source_file_name : safe_file_stem(s.title) + ".wav";
    return bundle::InMemorySource{state.session_audio->source_buffer, std::move(name)};
}

// The song handed to a save: the bundle's own asset, the file, the session's decoded audio,
// or none.
bundle::BundleSourceAudio bundle_source_of(const AppState& state) {
    // The order matters: the bundle's asset wins, then a file that still exists, then the decoded
    // audio. An empty result can mean either that the session has no song or that its file is
    // gone; save_project tells the two apart.
    if (state.bundle_source) return *state.bundle_source;
    const Session& s = state.session;
    if (s.source_audio_path && is_existing_file(*s.source_audio_path)) return bundle::OnDiskSource{*s.source_audio_path};
    if (auto song = song_in_memory(state)) return std::move(*song);
    return std::monostate{};
}

std::string with_ellipsis(const AppState& state, std::string_view key) {
    return std::string(app_text(state.settings.locale, key)) + "…";
}

}  // namespace

// True means that the caller must return, and the user has already been told why.
bool reject_if_busy(AppState& state) {
    if (!is_busy(state)) return false;
    push_toast(state, std::string(app_text(state.settings.locale, "toast.wait_task")), ToastLevel::Info);
    return true;
}

void open_path(AppState& state, std::string path) {
    state.committed_ui.startup_open = 0;
    if (!state.session.dirty) {
        open_path_now(state, path);
        return;
    }
    // Nothing is opened yet. The path is parked beside the pending question, and the session stays
    // as it is.
    state.committed_ui.pending_path = std::move(path);
    state.committed_ui.pending_confirm = PendingConfirm::OpenPath;
}

void open_path_now(AppState& state, const std::filesystem::path& path) {
    // The lower-case text serves only to compare the ending, so "SONG.MURQ" counts as a project.
    // The untouched path is what gets opened, since a file name may hold bytes that are not valid
    // UTF-8.
    const std::string text = base_core::text::ascii_lower(base_core::text::to_valid_utf8(path.native()));
    if (text.ends_with(".murq") || text.ends_with(".json")) open_project_path(state, path);
    else open_audio_file(state, path);
}

void open_audio_file(AppState& state, const std::filesystem::path& path) {
    stop(state);
    // Actions that replace the session pass true here; analysis, export and save, which keep it,
    // pass false.
    const JobTicket ticket = next_job_ticket(state, true);
    sync_core::CancelToken token = sync_core::cancel::new_cancel_token();
    // Set before submit_job, with the same ticket and token that the job carries, so that
    // cancelling through current_job reaches the job.
    state.current_job = CurrentJob{ticket, token, 0.08f, std::string(app_text(state.settings.locale, "job.opening_audio")), FileTask{FileOperation::OpenAudio, path}};
    worker::ImportAudio job{path, ticket, token};
    job.replaced_bytes = replaced_audio_bytes(state.session_audio);
    submit_job(state, std::move(job));
}

void open_project_path(AppState& state, const std::filesystem::path& path) {
    stop(state);
    const JobTicket ticket = next_job_ticket(state, true);
    sync_core::CancelToken token = sync_core::cancel::new_cancel_token();
    state.current_job =
        CurrentJob{ticket, token, 0.1f, std::string(app_text(state.settings.locale, "job.opening_project")), FileTask{FileOperation::OpenProject, path}};
    worker::OpenBundle job{path, ticket, token};
    // session_audio is still in place at this point; the job is told how much audio its result
    // will replace.
    job.replaced_bytes = replaced_audio_bytes(state.session_audio);
    submit_job(state, std::move(job));
}

void new_blank_session(AppState& state) {
    // No job follows, and the returned ticket is dropped: the call is made for its effect on the
    // state.
    next_job_ticket(state, true);
    // Called directly and not through stop, because the whole session, with its playback status,
    // is replaced on the next line.
    mix::stop_playback(state.playback);
    state.session = initial_session(state.settings);
    // Unlike the session the program starts with, a blank session counts bars at 120 BPM.
    state.session.tempo_bpm = 120.0f;
    state.session_audio.reset();
    reset_editing(state);
}

void load_demo(AppState& state) {
    stop(state);
    state.committed_ui.startup_open = 0;
    // With neither a worker nor a hook there is nobody to take a job, so the demo is built right
    // here.
    if (!state.worker && !state.submit_hook) {
        load_demo_now(state);
        push_toast(state, app_text_filled(state.settings.locale, "toast.demo_loaded", {{"title", "Midnight Pocket Groove"}}),
                   ToastLevel::Info);
        return;
    }
    const JobTicket ticket = next_job_ticket(state, true);
    // There is no cancel token, so this job cannot be cancelled through current_job.
    state.current_job = CurrentJob{ticket, std::nullopt, 0.2f,
                                   std::string(app_text(state.settings.locale, "job.preparing_demo"))};
    submit_job(state, worker::LoadDemoGroove{ticket, state.settings.chord_display == ChordDisplay::Degree,
                                             state.settings.follow_playhead});
}

void load_demo_now(AppState& state) {
    next_job_ticket(state, true);
    mix::stop_playback(state.playback);
    Session demo = murrel_quindle_engine::infra::decode::build_demo_groove();
    // The display choices come from the user's settings, not from the demo. load_demo sends the
    // same two to the worker.
    demo.chord_display = state.settings.chord_display == ChordDisplay::Degree ? session_ns::ChordDisplayMode::Degree
                                                                              : session_ns::ChordDisplayMode::Absolute;
    demo.follow_playhead = state.settings.follow_playhead;
    // Needs the demo session whole, so it must run before the move below.
    state.session_audio = murrel_quindle_engine::infra::decode::build_demo_session(demo);
    state.session = std::move(demo);
    reset_editing(state);
}

void start_analysis(AppState& state) {
    // Returns without a toast, unlike reject_if_busy.
    if (is_busy(state)) return;
    const Session& s = state.session;
    // The job borrows the session's song: the handle, not a copy of the samples.
    std::optional<pcm_core::SharedAudioBuffer> audio;
    // A notes-only session whose lane is still to come holds silence standing in for it: the
    // job renders the lane itself, on the worker. Should the job not finish, the lane is asked
    // for again after it.
    const bool render_lane = state.session_audio && state.session_audio->source_is_synth &&
                             (state.synth_render_ticket || state.synth_lane_wanted || state.synth_stale);
    // Here audio stays empty on purpose, since the buffer holds only silence. render_lane was
    // worked out beforehand because this block changes the flags it depends on.
    if (render_lane) {
        drop_synth_render(state);
        state.synth_lane_wanted = true;
        state.synth_stale = false;
    } else if (state.session_audio) {
        audio = state.session_audio->source_buffer;
    }
    // One of the three is enough: a buffer, a lane to render or a path. With a path alone, name
    // carries it into the job.
    if (!audio && !render_lane && !s.source_audio_path) {
        push_toast(state, std::string(app_text(state.settings.locale, "startup.open_audio_desc")), ToastLevel::Warning);
        return;
    }
    const std::string name = s.source_audio_path ? *s.source_audio_path
                             : s.source_file_name ? *s.source_file_name
                                                  : std::string("session.wav");
    const JobTicket ticket = next_job_ticket(state, false);
    sync_core::CancelToken token = sync_core::cancel::new_cancel_token();
    std::optional<murrel_quindle_engine::infra::decode::WaveformOverview> waveform;
    if (!s.waveform_overview.empty())
        waveform = murrel_quindle_engine::infra::decode::WaveformOverview{s.waveform_overview, s.waveform_levels};
    state.current_job = CurrentJob{ticket, token, 0.04f,
                                   std::string(app_text(state.settings.locale, "job.starting_analysis"))};
    // Copies what the session holds before the analysis, so that later changes to the session do
    // not alter the record. It is filled after current_job is assigned, because that assignment
    // replaces the whole object.
    AnalysisBefore& before = state.current_job->before.emplace();
    before.key = s.key_signature;
    before.chords = s.chords;
    before.tempo_bpm = s.tempo_bpm;
    before.grid_origin_ms = s.grid_origin_ms;
    before.has_stems = s.has_stems;
    if (state.session_audio) {
        before.audio_id = state.session_audio->audio_id;
        before.bass_stem = state.session_audio->bass_stem;
        before.backing_stem = state.session_audio->backing_stem;
    }
    // The locale is cast to the engine's Language by number, so both enums must give each language
    // the same value.
    worker::TranscribeBass job{std::move(audio),
                               name,
                               {std::string(murrel_quindle_engine::domain::note::bass_tuning_name(s.tuning)),
                                state.settings.auto_separate_bass},
                               std::move(waveform),
                               token,
                               ticket,
                               static_cast<murrel_quindle_engine::service::transcribe::Language>(state.settings.locale)};
    // Also true when the lane is already rendered and its buffer goes along as audio; render_lane
    // below is set only when the lane is still to be made.
    job.source_is_synth_lane = state.session_audio && state.session_audio->source_is_synth;
    if (render_lane) job.render_lane = worker::TranscribeBass::NotesLane{s.notes, session_ns::session_end_ms(s)};
    submit_job(state, std::move(job));
}

void export_project(AppState& state, std::uint8_t kind) {
    if (reject_if_busy(state)) return;
    // Anything outside 0 to 4 falls back to 0, the MIDI export.
    if (kind > 4) kind = 0;
    const std::string stem = safe_file_stem(state.session.title);
    std::optional<pcm_core::SharedAudioBuffer> stem_audio;
    dialogs::DialogAnswer answer;
    // These numbers are also cast to ExportKind further down, so the cases must stay in step with
    // that enum. stem_audio is filled only for the two WAV kinds, and stays empty when the session
    // has no audio.
    switch (kind) {
        case 1: answer = dialogs::export_pdf_dialog(state.file_dialogs, stem + "-tab.pdf"); break;
        case 2: answer = dialogs::export_text_dialog(state.file_dialogs, stem + "-tab.txt"); break;
        case 3:
            if (state.session_audio) stem_audio = state.session_audio->bass_stem;
            answer = dialogs::export_wav_dialog(state.file_dialogs, dialogs::export_bass_wav_title, stem + "-bass.wav");
            break;
        case 4:
            if (state.session_audio) stem_audio = state.session_audio->backing_stem;
            answer = dialogs::export_wav_dialog(state.file_dialogs, dialogs::export_backing_wav_title,
                                                stem + "-no-bass.wav");
            break;
        default: answer = dialogs::export_midi_dialog(state.file_dialogs, stem + ".mid"); break;
    }
    const auto path = chosen(state, answer);
    // Leaving before a ticket is taken means that a cancelled dialog does not touch the job state.
    if (!path) return;
    const JobTicket ticket = next_job_ticket(state, false);
    // The task records the name with its extension, while the job receives the path just as it was
    // chosen.
    const auto final_path =
        exports::with_export_extension(*path, exports::export_extension(exports::ExportKind(kind)));
    state.current_job = CurrentJob{ticket, std::nullopt, 0.3f, with_ellipsis(state, "deck.export"),
                                   FileTask{FileOperation::Export, final_path}};
    submit_job(state, worker::ExportFile{std::move(stem_audio), *path, session_ns::build_export_view(state.session),
                                         ticket, exports::ExportKind(kind), state.session.grid});
}

void save_project(AppState& state, const std::filesystem::path& path) {
    if (reject_if_busy(state)) return;
    const JobTicket ticket = next_job_ticket(state, false);
    session_ns::MurrelProjectDocument document = session_ns::session_to_document(state.session);
    bundle::BundleSaveInputs inputs;
    inputs.source = bundle_source_of(state);
    // The session names a song, but none of the sources could supply it. The save is refused, as
    // the project would be written without its song. A session that never had a path goes on with
    // an empty source.
    if (std::holds_alternative<std::monostate>(inputs.source) && state.session.source_audio_path) {
        const std::filesystem::path song(*state.session.source_audio_path);
        push_toast(state,
                   failure_words_filled("Could not save the project: its song \"{song}\" is no longer there. Restore "
                                        "the file and save again.",
                                        state.settings.locale,
                                        {{"song", base_core::file::printable_text(song.filename().empty() ? song.native()
                                                                                                          : song.filename().native())}}),
                   ToastLevel::Error);
        return;
    }
    // Stems are added whatever the song's source is, and stay empty without session audio.
    if (state.session_audio) {
        inputs.bass_stem = state.session_audio->bass_stem;
        inputs.accompaniment_stem = state.session_audio->backing_stem;
    }
    state.current_job = CurrentJob{ticket, std::nullopt, 0.25f, with_ellipsis(state, "menu.save_project"),
                                   FileTask{FileOperation::Save, bundle::with_bundle_extension(path.string())}};
    // inputs is moved from here on, so the check below has to look at job.inputs.
    worker::SaveBundle job{std::move(inputs), path, std::move(document), ticket};
    // Kept for a bundle that goes away under the session: the save then packs what it plays.
    if (std::holds_alternative<bundle::FromBundleSource>(job.inputs.source)) job.song_in_memory = song_in_memory(state);
    submit_job(state, std::move(job));
}

bool saves_in_place(const Session& session) {
    // A ".json" project in any letter case is not written back to its own path, and a session
    // without a path has nowhere to go; both end up in the save dialog.
    return session.project_path && !base_core::text::ascii_lower(*session.project_path).ends_with(".json");
}

void save_or_save_as(AppState& state, bool save_as) {
    const std::optional<std::string>& project = state.session.project_path;
    const bool bundle_path = saves_in_place(state.session);
    if (!save_as && bundle_path) {
        save_project(state, *project);
        return;
    }
    std::string suggested = safe_file_stem(state.session.title) + ".murq";
    // A project at "/a/take.json" suggests "take.murq". Saving a bundle under a new name starts
    // from the session title instead.
    if (project && !bundle_path) suggested = std::filesystem::path(*project).stem().string() + ".murq";
    const auto path = chosen(state, dialogs::save_project_dialog(state.file_dialogs, suggested));
    if (path) save_project(state, *path);
}

void open_audio_from_dialog(AppState& state) {
    const auto path = chosen(state, dialogs::open_audio_dialog(state.file_dialogs));
    if (!path) return;
    // Done only once a path is known, so cancelling the dialog leaves startup_open as it was.
    state.committed_ui.startup_open = 0;
    open_path(state, path->string());
}

void open_project_from_dialog(AppState& state) {
    const auto path = chosen(state, dialogs::open_project_dialog(state.file_dialogs));
    if (!path) return;
    state.committed_ui.startup_open = 0;
    // Goes through open_path, so unsaved changes are asked about first. The ending of the chosen
    // file, not the dialog it came from, decides whether it opens as a project or as audio.
    open_path(state, path->string());
}

}  // namespace murrel_quindle::state::flows
