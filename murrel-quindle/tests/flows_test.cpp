#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <variant>

#include "audio-io/device/hosts/simulated.hpp"
#include "harmony-core/note/chord_name.hpp"
#include "murrel-quindle-engine/domain/session/note_render.hpp"
#include "murrel-quindle-engine/domain/session/session_audio.hpp"
#include "pcm-core/sparse_lane.hpp"
#include "murrel-quindle-engine/infra/playback/mix/controller.hpp"
#include "murrel-quindle/state/actions/apply.hpp"
#include "murrel-quindle/state/flows/flows.hpp"
#include "murrel-quindle/state/jobs/jobs.hpp"
#include "murrel-quindle/state/model/app_state.hpp"
#include "murrel-quindle/state/model/frame_view.hpp"
#include "murrel-quindle/state/model/toasts.hpp"

namespace {

using namespace murrel_quindle::state;
namespace worker = murrel_quindle_engine::service::worker;
namespace bundle = murrel_quindle_engine::infra::bundle;
namespace fs = std::filesystem;
using T = ActionTag;

// A shell without a worker: submitted jobs are kept for the test to read.
struct Shell {
    AppState state;
    std::vector<EngineJob> jobs;
    explicit Shell(std::vector<std::optional<std::string>> answers = {}) : state(make()) {
        state.submit_hook = [this](EngineJob job) -> std::expected<void, std::string> {
            jobs.push_back(std::move(job));
            return {};
        };
        state.file_dialogs = file_dialogs::FileDialogs::scripted(std::move(answers));
    }
    static AppState make() {
        StateOptions o;
        o.use_settings_path = false;
        o.probe_models = false;
        return initial_state(o);
    }
    void act(Action a) {
        ActionList list{std::move(a)};
        apply_actions(state, list);
    }
    std::string last_toast() const { return state.toasts.empty() ? "" : state.toasts.back().text; }
    template <class J>
    const J* last_job() const {
        return jobs.empty() ? nullptr : std::get_if<J>(&jobs.back());
    }
};

// note-1..note-3, 400 ms each, half a second apart.
std::vector<murrel_quindle_engine::domain::note::BassNote> three_notes() {
    std::vector<murrel_quindle_engine::domain::note::BassNote> notes;
    for (std::uint64_t i = 0; i < 3; ++i) {
        murrel_quindle_engine::domain::note::BassNote n;
        n.id = "note-" + std::to_string(i + 1);
        n.start_ms = 500 * i;
        n.end_ms = n.start_ms + 400;
        n.pitch = 40;
        n.velocity = 100;
        notes.push_back(n);
    }
    return notes;
}

pcm_core::buffer::AudioBuffer tone(std::size_t frames) {
    pcm_core::buffer::AudioBuffer b;
    b.sample_rate = 44100;
    b.layout = pcm_core::buffer::Mono{};
    b.samples.assign(frames, 0.25f);
    return b;
}

TEST(Flows, PathsOpenByTheirExtension) {
    struct Case {
        const char* path;
        bool project;
    } cases[] = {{"/songs/Song.MURQ", true}, {"/old/old.JSON", true}, {"/a/take.Wav", false},
                 {"/a/notes.txt", false},    {"/a/no-extension", false}, {"/a/x.murq.wav", false}};
    for (const Case& c : cases) {
        Shell sh;
        sh.act(Action::of(T::OpenAudioPath).with_text(c.path));
        ASSERT_EQ(sh.jobs.size(), 1u) << c.path;
        ASSERT_TRUE(sh.state.current_job) << c.path;
        if (c.project) {
            ASSERT_TRUE(sh.last_job<worker::OpenBundle>()) << c.path;
            EXPECT_EQ(sh.last_job<worker::OpenBundle>()->project_path, fs::path(c.path));
            EXPECT_EQ(sh.state.current_job->label, "Opening .murq project…");
            EXPECT_FLOAT_EQ(sh.state.current_job->progress, 0.1f);
        } else {
            ASSERT_TRUE(sh.last_job<worker::ImportAudio>()) << c.path;
            EXPECT_EQ(sh.state.current_job->label, "Opening audio…");
        }
        // The deck's Cancel reaches the job: both hold one token.
        ASSERT_TRUE(sh.state.current_job->cancel) << c.path;
        const auto& job_token = c.project ? sh.last_job<worker::OpenBundle>()->cancel
                                          : sh.last_job<worker::ImportAudio>()->cancel;
        EXPECT_EQ(job_token.state(), sh.state.current_job->cancel->state()) << c.path;
        EXPECT_EQ(sh.state.committed_ui.startup_open, 0);
    }
}

TEST(Flows, UnsavedChangesHoldTheOpenBackAndAConfirmOpensIt) {
    Shell sh;
    sh.state.session.dirty = true;
    sh.act(Action::of(T::OpenProjectPath).with_text("/p/a.murq"));
    EXPECT_TRUE(sh.jobs.empty());
    EXPECT_EQ(sh.state.committed_ui.pending_confirm, PendingConfirm::OpenPath);
    sh.act(Action::of(T::OpenProjectPath).with_text("/p/b.murq"));  // the newer path wins
    sh.act(Action::of(T::ConfirmOpen));
    ASSERT_TRUE(sh.last_job<worker::OpenBundle>());
    EXPECT_EQ(sh.last_job<worker::OpenBundle>()->project_path, fs::path("/p/b.murq"));
    EXPECT_EQ(sh.state.committed_ui.pending_confirm, PendingConfirm::None);
}

// The unsaved-changes question's Save: the save runs with the question still open, and what
// the question held back follows only once the bundle is written; a save that is not made (the
// file dialog cancelled) or fails ends the question with nothing lost.
TEST(Flows, TheQuestionsSaveSavesFirstThenGoesOn) {
    enum class End { saved, failed };
    const struct Case {
        const char* name;
        PendingConfirm pending;
        End end;
    } cases[] = {{"quit, saved", PendingConfirm::Quit, End::saved},
                 {"open, saved", PendingConfirm::OpenPath, End::saved},
                 {"demo, saved", PendingConfirm::LoadDemo, End::saved},
                 {"quit, failed", PendingConfirm::Quit, End::failed},
                 {"open, failed", PendingConfirm::OpenPath, End::failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell sh({"/p/kept.murq"});
        sh.state.session.dirty = true;
        if (c.pending == PendingConfirm::OpenPath) sh.act(Action::of(T::OpenAudioPath).with_text("/a/next.wav"));
        else if (c.pending == PendingConfirm::Quit) sh.act(Action::of(T::Quit));
        else sh.act(Action::of(T::LoadDemo));
        ASSERT_EQ(sh.state.committed_ui.pending_confirm, c.pending);
        sh.act(Action::of(T::SavePending));
        const auto* save = sh.last_job<worker::SaveBundle>();
        ASSERT_TRUE(save);
        EXPECT_EQ(save->target_path, fs::path("/p/kept.murq"));
        EXPECT_EQ(sh.state.committed_ui.pending_confirm, c.pending) << "the question waits for the save";
        EXPECT_FALSE(sh.state.quit);
        const JobTicket ticket = save->ticket;
        const std::size_t jobs_before = sh.jobs.size();
        if (c.end == End::saved) {
            handle_job_event(sh.state, worker::BundleSaved{save->document, "/p/kept.murq", std::nullopt, ticket});
            EXPECT_FALSE(sh.state.session.dirty);
            EXPECT_EQ(sh.state.session.project_path, std::optional<std::string>("/p/kept.murq"));
        } else {
            handle_job_event(sh.state, worker::JobFailed{"Permission denied", ticket});
            EXPECT_TRUE(sh.state.session.dirty);
            EXPECT_NE(sh.last_toast().find("kept.murq"), std::string::npos) << sh.last_toast();
        }
        EXPECT_EQ(sh.state.committed_ui.pending_confirm, PendingConfirm::None);
        EXPECT_FALSE(sh.state.committed_ui.pending_path);
        const bool went_on = c.end == End::saved;
        EXPECT_EQ(sh.state.quit, went_on && c.pending == PendingConfirm::Quit);
        if (c.pending == PendingConfirm::OpenPath) {
            EXPECT_EQ(sh.jobs.size(), jobs_before + (went_on ? 1 : 0));
            if (went_on) {
                ASSERT_TRUE(sh.last_job<worker::ImportAudio>());
                EXPECT_EQ(sh.last_job<worker::ImportAudio>()->audio_path, fs::path("/a/next.wav"));
            }
        }
        if (c.pending == PendingConfirm::LoadDemo) {
            EXPECT_EQ(sh.jobs.size(), jobs_before + (went_on ? 1 : 0));  // the demo's job
        }
    }
    // No answer from the file dialog: no save, and the question is over without going on.
    Shell cancelled;
    cancelled.state.session.dirty = true;
    cancelled.act(Action::of(T::Quit));
    cancelled.act(Action::of(T::SavePending));
    EXPECT_TRUE(cancelled.jobs.empty());
    EXPECT_EQ(cancelled.state.committed_ui.pending_confirm, PendingConfirm::None);
    EXPECT_FALSE(cancelled.state.quit);
    EXPECT_TRUE(cancelled.state.session.dirty);
}

TEST(Flows, OpeningSupersedesARunningTranscription) {
    Shell sh;
    sh.state.session.source_audio_path = "/a/song.wav";
    sh.act(Action::of(T::StartAnalysis));
    ASSERT_TRUE(sh.last_job<worker::TranscribeBass>());
    const sync_core::CancelToken token = *sh.state.current_job->cancel;
    EXPECT_EQ(sh.state.current_job->label, "Starting local AI bass analysis…");
    EXPECT_EQ(sh.last_job<worker::TranscribeBass>()->options.tuning, "standard");
    sh.act(Action::of(T::StartAnalysis));  // busy: nothing
    EXPECT_EQ(sh.jobs.size(), 1u);
    sh.act(Action::of(T::OpenAudioPath).with_text("/a/other.wav"));
    EXPECT_TRUE(sync_core::cancel::cancel_token_is_cancelled(token));
    EXPECT_TRUE(sh.last_job<worker::ImportAudio>());
}

TEST(Flows, AnalysisLendsTheSessionSongAndSaysWhenItIsTheSynthLane) {
    namespace session_ns = murrel_quindle_engine::domain::session;
    Shell recorded;
    recorded.state.session_audio = session_ns::new_session_audio("a", tone(441), std::nullopt, std::nullopt);
    recorded.act(Action::of(T::StartAnalysis));
    const auto* job = recorded.last_job<worker::TranscribeBass>();
    ASSERT_TRUE(job && job->source_audio);
    EXPECT_TRUE(job->source_audio->shares_with(recorded.state.session_audio->source_buffer));
    EXPECT_FALSE(job->source_is_synth_lane);

    // Notes only: the song is the mono synth lane, which the job keeps as a stereo recording.
    Shell notes;
    notes.state.session_audio = session_ns::new_single_source_audio("tab://session#rev1", tone(441));
    notes.act(Action::of(T::StartAnalysis));
    ASSERT_TRUE(notes.last_job<worker::TranscribeBass>());
    EXPECT_TRUE(notes.last_job<worker::TranscribeBass>()->source_is_synth_lane);
}

// Whatever a transcription brought before it was cancelled (key, chords, tempo, stems) goes
// again: the header once kept "E min · 112 BPM" over a song left without notes. A failure
// keeps what arrived, as the failed job's toast says what went wrong after it. A result the
// worker finished before it saw the Cancel once replaced the notes all the same.
TEST(Flows, ACancelledTranscriptionLeavesTheSessionAsItWas) {
    namespace session_ns = murrel_quindle_engine::domain::session;
    namespace harmony = murrel_quindle_engine::domain::harmony;
    struct Case {
        const char* name;
        bool earlier_result;  // a transcription had run before: key, tempo, chords and stems
        enum End { cancelled, failed, finished_after_cancel } end;
    } cases[] = {{"first transcription, cancelled", false, Case::cancelled},
                 {"second transcription, cancelled", true, Case::cancelled},
                 {"first transcription, failed", false, Case::failed},
                 {"first transcription, finished after Cancel", false, Case::finished_after_cancel},
                 {"second transcription, finished after Cancel", true, Case::finished_after_cancel}};
    for (const Case& c : cases) {
        Shell sh;
        sh.state.session_audio = session_ns::new_session_audio("audio:/a/song.wav", tone(441), std::nullopt, std::nullopt);
        sh.state.session.tempo_bpm.reset();
        harmony::ChordRegion a_minor;
        a_minor.chord = *harmony_core::note::pitch::parse_chord_name("Am");
        a_minor.end_ms = 2000;
        if (c.earlier_result) {
            sh.state.session.key_signature = harmony::KeySignature{"A", "minor", 0.7f};
            sh.state.session.chords = {a_minor};
            sh.state.session.tempo_bpm = 96.0f;
            sh.state.session.grid_origin_ms = 250;
            session_ns::attach_session_stems(*sh.state.session_audio, pcm_core::share_audio_buffer(tone(441)),
                                             pcm_core::share_audio_buffer(tone(441)));
            sh.state.session.has_stems = true;
        }
        const Session before = sh.state.session;
        const SessionAudio audio_before = *sh.state.session_audio;

        sh.act(Action::of(T::StartAnalysis));
        ASSERT_TRUE(sh.state.current_job) << c.name;
        const JobTicket ticket = sh.state.current_job->ticket;
        worker::AnalysisReady analysis{{}, ticket};
        analysis.analysis.key = harmony::KeySignature{"E", "minor", 0.8f};
        harmony::ChordRegion e_minor;
        e_minor.chord = *harmony_core::note::pitch::parse_chord_name("Em7");
        e_minor.end_ms = 4000;
        analysis.analysis.chords = {e_minor};
        analysis.analysis.tempo_valid = true;
        analysis.analysis.bpm = 112.0f;
        analysis.analysis.grid_origin_ms = 40;
        handle_job_event(sh.state, std::move(analysis));
        handle_job_event(sh.state, worker::StemsReady{pcm_core::share_audio_buffer(tone(441)),
                                                      pcm_core::share_audio_buffer(tone(441)), ticket});
        ASSERT_EQ(sh.state.session.tempo_bpm, 112.0f) << c.name;

        if (c.end == Case::cancelled) {
            handle_job_event(sh.state, worker::JobCancelled{ticket});
        } else if (c.end == Case::failed) {
            handle_job_event(sh.state, worker::JobFailed{"Basic Pitch inference failed: out of memory", ticket});
        } else {
            sh.act(Action::of(T::CancelJob));
            worker::TranscriptionFinished done{{}, session_ns::new_session_audio("audio:/a/song.wav", tone(441),
                                                                                 std::nullopt, std::nullopt),
                                               ticket};
            done.result.notes.resize(1);
            done.result.notes[0].id = "note-1";
            done.result.chords = {a_minor, a_minor};
            handle_job_event(sh.state, std::move(done));
            EXPECT_TRUE(sh.state.session.notes.empty()) << c.name;
            EXPECT_EQ(sh.state.session.dirty, before.dirty) << c.name;
        }
        EXPECT_FALSE(sh.state.current_job) << c.name;
        const Session& s = sh.state.session;
        const SessionAudio& audio = *sh.state.session_audio;
        if (c.end == Case::failed) {
            EXPECT_EQ(s.tempo_bpm, 112.0f) << c.name;
            EXPECT_TRUE(s.has_stems) << c.name;
            continue;
        }
        EXPECT_EQ(s.key_signature, before.key_signature) << c.name;
        EXPECT_EQ(s.chords, before.chords) << c.name;
        EXPECT_EQ(s.tempo_bpm, before.tempo_bpm) << c.name;
        EXPECT_EQ(s.grid_origin_ms, before.grid_origin_ms) << c.name;
        EXPECT_EQ(s.has_stems, before.has_stems) << c.name;
        EXPECT_EQ(audio.audio_id, audio_before.audio_id) << c.name;
        ASSERT_EQ(audio.bass_stem.has_value(), audio_before.bass_stem.has_value()) << c.name;
        if (audio.bass_stem) {
            EXPECT_TRUE(audio.bass_stem->shares_with(*audio_before.bass_stem)) << c.name;
        }
        ASSERT_EQ(audio.backing_stem.has_value(), audio_before.backing_stem.has_value()) << c.name;
        if (audio.backing_stem) {
            EXPECT_TRUE(audio.backing_stem->shares_with(*audio_before.backing_stem)) << c.name;
        }
        EXPECT_EQ(sh.last_toast(), "Transcription cancelled") << c.name;
    }
}

TEST(Flows, AnalysisOfABlankSessionAsksForAudio) {
    Shell sh;
    sh.act(Action::of(T::StartAnalysis));
    EXPECT_TRUE(sh.jobs.empty());
    EXPECT_FALSE(sh.state.current_job);
    ASSERT_FALSE(sh.state.toasts.empty());
    EXPECT_EQ(sh.state.toasts.back().level, ToastLevel::Warning);
    EXPECT_FALSE(sh.last_toast().empty());
    EXPECT_NE(sh.last_toast(), "startup.open_audio_desc");  // a real text, not the key
}

TEST(Flows, ExportsSuggestSafeNamesAndCancelledDialogsDoNothing) {
    struct Case {
        std::uint8_t kind;
        const char* title;
        const char* suggested;
    } cases[] = {
        {0, "Export MIDI Bass Track", "My-Song--take-2--wav.mid"},
        {1, "Export Bass Tablature PDF", "My-Song--take-2--wav-tab.pdf"},
        {2, "Export Plain Text Review", "My-Song--take-2--wav-tab.txt"},
        {3, "Export Isolated Bass WAV", "My-Song--take-2--wav-bass.wav"},
        {4, "Export No-Bass Backing WAV", "My-Song--take-2--wav-no-bass.wav"},
        {9, "Export MIDI Bass Track", "My-Song--take-2--wav.mid"},
    };
    for (const Case& c : cases) {
        Shell cancelled;
        cancelled.state.session.title = "My Song (take 2).wav";
        cancelled.act(Action::of(T::Export).with_a(c.kind));
        ASSERT_EQ(cancelled.state.file_dialogs.shown().size(), 1u);
        EXPECT_EQ(cancelled.state.file_dialogs.shown()[0].title, c.title);
        EXPECT_EQ(cancelled.state.file_dialogs.shown()[0].suggested_name, c.suggested);
        EXPECT_TRUE(cancelled.jobs.empty());
        EXPECT_TRUE(cancelled.state.toasts.empty());

        Shell chosen({"/out/x"});
        chosen.state.session.title = "My Song (take 2).wav";
        chosen.state.session_audio =
            murrel_quindle_engine::domain::session::new_session_audio("a", tone(441), tone(441), tone(441));
        chosen.act(Action::of(T::Export).with_a(c.kind));
        const auto* job = chosen.last_job<worker::ExportFile>();
        ASSERT_TRUE(job);
        EXPECT_EQ(job->target_path, fs::path("/out/x"));
        // A stem export borrows the session's stem; the other kinds take no audio.
        const auto& held = *chosen.state.session_audio;
        if (c.kind == 3 || c.kind == 4) {
            ASSERT_TRUE(job->stem_audio);
            EXPECT_TRUE(job->stem_audio->shares_with(c.kind == 3 ? *held.bass_stem : *held.backing_stem));
        } else {
            EXPECT_FALSE(job->stem_audio);
        }
        EXPECT_EQ(std::uint8_t(job->kind), c.kind > 4 ? 0 : c.kind);
        EXPECT_FLOAT_EQ(chosen.state.current_job->progress, 0.3f);
    }
}

TEST(Flows, ExportAndSaveWaitForTheRunningJob) {
    Shell sh({"/out/x.mid"});
    sh.state.session.source_audio_path = "/a/song.wav";
    sh.act(Action::of(T::StartAnalysis));
    sh.act(Action::of(T::Export).with_a(0));
    sh.act(Action::of(T::SaveAs));
    EXPECT_EQ(sh.last_toast(), "Wait for the current task to finish");
    EXPECT_EQ(sh.jobs.size(), 1u);
    // Export asks nothing while busy; the save dialog comes before the busy check.
    ASSERT_EQ(sh.state.file_dialogs.shown().size(), 1u);
    EXPECT_EQ(sh.state.file_dialogs.shown()[0].title, "Save Murrel Quindle Project");
}

TEST(Flows, SaveTakesTheSongFromWhereItStillIs) {
    const fs::path dir = fs::temp_directory_path() / ("mq-flows-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path song = dir / "song.wav";
    std::ofstream(song) << "RIFF";

    // The file is there: the file.
    Shell on_disk;
    on_disk.state.session.source_audio_path = song.string();
    on_disk.state.session.project_path = (dir / "a.murq").string();
    on_disk.act(Action::of(T::Save));
    ASSERT_TRUE(on_disk.last_job<worker::SaveBundle>());
    EXPECT_TRUE(on_disk.state.file_dialogs.shown().empty());  // saved where it was
    EXPECT_TRUE(std::holds_alternative<bundle::OnDiskSource>(on_disk.last_job<worker::SaveBundle>()->inputs.source));

    // The file was deleted but the decoded song is loaded: the decoded audio under its name.
    Shell decoded({"/p/out.murq"});
    decoded.state.session.source_audio_path = (dir / "gone.wav").string();
    decoded.state.session.source_file_name = "gone.wav";
    decoded.state.session_audio = murrel_quindle_engine::domain::session::new_session_audio("a", tone(4410), tone(4410), std::nullopt);
    decoded.act(Action::of(T::Save));
    const auto* job = decoded.last_job<worker::SaveBundle>();
    ASSERT_TRUE(job);
    const auto* memory = std::get_if<bundle::InMemorySource>(&job->inputs.source);
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->display_name, "gone.wav");
    // The save borrows the session's very buffers: no copy of the song or of its stem.
    const auto& held = *decoded.state.session_audio;
    EXPECT_TRUE(memory->audio.shares_with(held.source_buffer));
    EXPECT_EQ(memory->audio.audio().samples.data(), held.source_buffer.audio().samples.data());
    ASSERT_TRUE(job->inputs.bass_stem);
    EXPECT_TRUE(job->inputs.bass_stem->shares_with(*held.bass_stem));
    EXPECT_FALSE(job->inputs.accompaniment_stem);
    EXPECT_EQ(decoded.state.file_dialogs.shown().at(0).suggested_name, "murrel-session.murq");

    // Opened from a bundle: its song is copied from there, and the session's decoded song goes
    // along (shared) for a bundle that is gone by the time the save runs.
    Shell from_bundle({"/p/out.murq"});
    from_bundle.state.session.source_file_name = "take.mp3";
    from_bundle.state.bundle_source = bundle::FromBundleSource{(dir / "opened.murq").string(), "assets/source.mp3",
                                                              "take.mp3", std::string(64, 'a'), 4};
    from_bundle.state.session_audio =
        murrel_quindle_engine::domain::session::new_session_audio("b", tone(4410), std::nullopt, std::nullopt);
    from_bundle.act(Action::of(T::SaveAs));
    const auto* copied = from_bundle.last_job<worker::SaveBundle>();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(std::holds_alternative<bundle::FromBundleSource>(copied->inputs.source));
    ASSERT_TRUE(copied->song_in_memory);
    EXPECT_EQ(copied->song_in_memory->display_name, "take.mp3");
    EXPECT_TRUE(copied->song_in_memory->audio.shares_with(from_bundle.state.session_audio->source_buffer));
    // Saved from the file itself, nothing more goes along.
    EXPECT_FALSE(on_disk.last_job<worker::SaveBundle>()->song_in_memory);

    // Nothing left of the song: an error and nothing written.
    Shell lost({"/p/out.murq"});
    lost.state.session.source_audio_path = (dir / "gone.wav").string();
    lost.act(Action::of(T::Save));
    EXPECT_TRUE(lost.jobs.empty());
    EXPECT_EQ(lost.last_toast(),
              "Could not save the project: its song \"gone.wav\" is no longer there. Restore the file and save again.");

    // A session of notes only saves without a song.
    Shell notes({"/p/notes.murq"});
    notes.act(Action::of(T::SaveAs));
    ASSERT_TRUE(notes.last_job<worker::SaveBundle>());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(notes.last_job<worker::SaveBundle>()->inputs.source));
    fs::remove_all(dir);
}

TEST(Flows, SavingAnOlderJsonProjectMakesANewBundle) {
    Shell sh({"/p/old.murq"});
    sh.state.session.project_path = "/p/old.json";
    sh.act(Action::of(T::Save));
    ASSERT_EQ(sh.state.file_dialogs.shown().size(), 1u);
    EXPECT_EQ(sh.state.file_dialogs.shown()[0].suggested_name, "old.murq");
    ASSERT_TRUE(sh.last_job<worker::SaveBundle>());
    EXPECT_EQ(sh.last_job<worker::SaveBundle>()->target_path, fs::path("/p/old.murq"));

    Shell cancelled;
    cancelled.state.session.project_path = "/p/old.JSON";
    cancelled.act(Action::of(T::Save));
    EXPECT_TRUE(cancelled.jobs.empty());
    EXPECT_TRUE(cancelled.state.toasts.empty());
}

TEST(Flows, DemoWithoutAWorkerLoadsAtOnce) {
    StateOptions o;
    o.use_settings_path = false;
    o.probe_models = false;
    AppState state = initial_state(o);
    state.committed_ui.startup_open = 1;
    ActionList demo{Action::of(T::LoadDemo)};
    apply_actions(state, demo);
    EXPECT_TRUE(state.session.is_demo);
    EXPECT_FALSE(state.session.notes.empty());
    EXPECT_TRUE(state.session_audio);
    EXPECT_FALSE(is_busy(state));
    EXPECT_EQ(state.committed_ui.startup_open, 0);
    ASSERT_FALSE(state.toasts.empty());
    EXPECT_EQ(state.toasts.back().text, "Loaded Midnight Pocket Groove");

    ActionList blank{Action::of(T::NewBlank)};
    apply_actions(state, blank);
    EXPECT_TRUE(state.session.notes.empty());
    EXPECT_FALSE(state.session_audio);
    EXPECT_EQ(state.session.note_id_counter, 1u);
}

TEST(Flows, WithoutAnyFileDialogTheUserIsTold) {
    Shell sh;
    sh.state.file_dialogs = file_dialogs::FileDialogs{};
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved_bus = bus ? bus : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    sh.act(Action::of(T::OpenAudioDialog));
    if (display) ::setenv("DISPLAY", saved.c_str(), 1);
    if (bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
    EXPECT_EQ(sh.last_toast(), "No file dialog is available: install zenity or a desktop portal");
    EXPECT_EQ(sh.state.toasts.back().level, ToastLevel::Error);
    EXPECT_TRUE(sh.jobs.empty());
}

// Whatever asked for it, a session that arrives from the worker never finds the player still
// reading the buffers of the one it replaces.
TEST(Flows, AnArrivingSessionStopsThePlaybackItReplaces) {
    namespace mix = murrel_quindle_engine::infra::playback::mix;
    namespace session_ns = murrel_quindle_engine::domain::session;
    const auto arriving = [](JobTicket ticket) -> std::vector<std::pair<const char*, worker::EngineEvent>> {
        session_ns::Session s;
        s.title = "next";
        return {
            {"imported audio",
             worker::AudioImported{"/tmp/next.wav", "next", {}, {}, session_ns::new_session_audio("audio:next", tone(44100), std::nullopt, std::nullopt), ticket, std::nullopt}},
            {"opened project", worker::BundleOpened{"/tmp/next.murq", s, session_ns::new_session_audio("bundle:next", tone(44100), std::nullopt, std::nullopt), std::nullopt, ticket}},
            {"demo groove", worker::DemoGrooveLoaded{s, session_ns::new_session_audio("demo", tone(44100), std::nullopt, std::nullopt), ticket}},
        };
    };
    for (std::size_t k = 0; k < 3; ++k) {
        Shell sh;
        sh.state.playback.output_host = audio_io::new_null_host();
        sh.state.session_audio = session_ns::new_session_audio("audio:playing", tone(44100 * 20), std::nullopt, std::nullopt);
        sh.state.session.audio_metadata = session_ns::AudioMetadata{"playing", 44100, 1, 20000, 44100 * 20, 0.25f};
        auto played = mix::play_session(sh.state.playback, *sh.state.session_audio, sh.state.session);
        ASSERT_TRUE(played) << played.error();
        sh.state.session.playback = *played;
        ASSERT_TRUE(std::holds_alternative<mix::ActivePlayback>(sh.state.playback.state));
        // The job is current as if a flow had started it, but nothing stopped the playback.
        const JobTicket ticket = next_job_ticket(sh.state, true);
        sh.state.current_job = CurrentJob{ticket, std::nullopt, 0.0f, {}, std::nullopt};
        auto events = arriving(ticket);
        SCOPED_TRACE(events[k].first);
        handle_job_event(sh.state, std::move(events[k].second));
        EXPECT_EQ(sh.state.session.title, "next");
        EXPECT_TRUE(std::holds_alternative<mix::IdlePlayback>(sh.state.playback.state));
        EXPECT_FALSE(is_playing(sh.state.session));
    }
}

// An open lets the old song and stems go once it is decoding the new one (a line that moves on
// from the one announcing the decoding), not before: an open refused by its checks or at once by
// the decoder (no audio in the file), or a transcription's own decoding, leaves the old session whole.
TEST(Flows, AnOpenLetsTheOldSongGoOnceItDecodesTheNewOne) {
    namespace mix = murrel_quindle_engine::infra::playback::mix;
    namespace session_ns = murrel_quindle_engine::domain::session;
    struct Line {
        const char* stage;
        float fraction;
    };
    struct Case {
        const char* what;
        int flow;  // 0 open audio, 1 open project, 2 transcription
        std::vector<Line> lines;
        bool released;
        Locale locale = Locale::En;
        const char* shown = nullptr;  // the last line as the window shows it; the stage itself when absent
    };
    const Case cases[] = {
        {"a song decoding", 0, {{"Decoding audio file", 0.2f}, {"Decoding audio file", 0.31f}}, true},
        {"a file the decoder refuses at once", 0, {{"Decoding audio file", 0.2f}}, false},
        {"a bundle verifying", 1, {{"Verifying .murq project", 0.2f}, {"Verifying .murq project", 0.4f}}, false},
        {"a bundle decoding its audio", 1,
         {{"Verifying .murq project", 0.2f}, {"Decoding embedded audio & stems", 0.55f}, {"Decoding embedded audio & stems", 0.6f}},
         true},
        {"a bundle's audio announced only", 1, {{"Verifying .murq project", 0.5f}, {"Decoding embedded audio & stems", 0.55f}}, false},
        {"an older project decoding its song", 1, {{"Decoding audio file", 0.55f}, {"Decoding audio file", 0.7f}}, true},
        {"a transcription decoding", 2, {{"Decoding audio file", 0.1f}, {"Decoding audio file", 0.2f}}, false},
        // The window shows the lines translated; what it lets go of follows the worker's stage.
        {"a song decoding in German", 0, {{"Decoding audio file", 0.2f}, {"Decoding audio file", 0.31f}}, true, Locale::De,
         "Audiodatei wird dekodiert"},
        {"a bundle decoding its audio in Japanese", 1,
         {{"Verifying .murq project", 0.2f}, {"Decoding embedded audio & stems", 0.55f}, {"Decoding embedded audio & stems", 0.6f}},
         true, Locale::Ja, "埋め込みのオーディオとステムをデコードしています"},
        {"a bundle's audio announced only in Russian", 1,
         {{"Verifying .murq project", 0.5f}, {"Decoding embedded audio & stems", 0.55f}}, false, Locale::Ru,
         "Декодирование встроенного аудио и дорожек"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shell sh;
        sh.state.settings.locale = c.locale;
        sh.state.playback.output_host = audio_io::new_null_host();
        sh.state.session.source_audio_path = "/a/old.wav";
        BassNote old_note;
        old_note.id = "note-1";
        old_note.end_ms = 500;
        old_note.pitch = 40;
        sh.state.session.notes.push_back(old_note);
        sh.state.session_audio = session_ns::new_session_audio("audio:old", tone(44100 * 20), tone(44100 * 20), tone(44100 * 20));
        sh.state.session.has_stems = true;
        sh.state.session.audio_metadata = session_ns::AudioMetadata{"old", 44100, 1, 20000, 44100 * 20, 0.25f};
        if (c.flow == 2) {
            sh.act(Action::of(T::StartAnalysis));
        } else {
            sh.act(Action::of(c.flow == 0 ? T::OpenAudioPath : T::OpenProjectPath).with_text(c.flow == 0 ? "/a/new.wav" : "/a/new.murq"));
        }
        ASSERT_TRUE(sh.state.current_job);
        const JobTicket ticket = sh.state.current_job->ticket;
        // The old song plays on while the open is checked (a transcription leaves it playing).
        auto played = mix::play_session(sh.state.playback, *sh.state.session_audio, sh.state.session);
        ASSERT_TRUE(played) << played.error();
        sh.state.session.playback = *played;
        const session_ns::SharedAudioBuffer old_song = sh.state.session_audio->source_buffer;
        for (const Line& l : c.lines) {
            // A stale job's line lets nothing go.
            handle_job_event(sh.state, worker::JobProgress{l.stage, JobTicket{ticket.generation, ticket.serial + 7}, l.fraction});
            ASSERT_TRUE(sh.state.session_audio);
        }
        for (const Line& l : c.lines) handle_job_event(sh.state, worker::JobProgress{l.stage, ticket, l.fraction});
        EXPECT_EQ(!sh.state.session_audio.has_value(), c.released);
        EXPECT_EQ(sh.state.current_job->label, c.shown ? c.shown : c.lines.back().stage);
        ASSERT_EQ(sh.state.session.notes.size(), 1u);  // the old notes stay until the new session comes
        if (!c.released) {
            // Refused now: the old session goes on whole.
            handle_job_event(sh.state, worker::JobFailed{"decode failed: Probe failed", ticket});
            ASSERT_TRUE(sh.state.session_audio);
            EXPECT_TRUE(sh.state.session.has_stems);
            EXPECT_TRUE(sh.state.session_audio->source_buffer.shares_with(old_song));
            continue;
        }
        EXPECT_FALSE(sh.state.session.has_stems);
        EXPECT_FALSE(is_playing(sh.state.session));
        EXPECT_TRUE(std::holds_alternative<mix::IdlePlayback>(sh.state.playback.state));
        EXPECT_EQ(old_song.use_count(), 1) << "the player or the session still holds the old song";
    }
}

// The open tells the worker what it will let go of, so that its memory check counts it as free:
// the song and stems each once, a synth-only session's lane by the parts it holds.
TEST(Flows, AnOpenCountsTheSongAndStemsItLetsGoOf) {
    namespace session_ns = murrel_quindle_engine::domain::session;
    for (int flow = 0; flow < 2; ++flow) {
        SCOPED_TRACE(flow == 0 ? "audio" : "project");
        const auto open = [&](Shell& sh) -> std::uint64_t {
            sh.act(Action::of(flow == 0 ? T::OpenAudioPath : T::OpenProjectPath).with_text(flow == 0 ? "/a/new.wav" : "/a/new.murq"));
            if (const auto* j = sh.last_job<worker::ImportAudio>()) return j->replaced_bytes;
            if (const auto* j = sh.last_job<worker::OpenBundle>()) return j->replaced_bytes;
            ADD_FAILURE() << "no open job";
            return 0;
        };
        Shell blank;
        EXPECT_EQ(open(blank), 0u);
        Shell song;
        song.state.session_audio = session_ns::new_session_audio("audio:old", tone(44100), tone(2000), tone(3000));
        EXPECT_EQ(open(song), (44100u + 2000u + 3000u) * 4u);
        Shell synth;
        pcm_core::SparseLane lane{44100 * 3600, 44100, {{44100, std::vector<float>(500, 0.1f)}, {88200, std::vector<float>(700, 0.1f)}}};
        synth.state.session_audio = session_ns::new_single_source_audio("tab://session", pcm_core::share_sparse_lane(std::move(lane)));
        EXPECT_EQ(open(synth), 1200u * 4u) << "an hour's lane holds its two notes";
    }
}

}  // namespace

// An opened project shows before its notes' lane is rendered (thousands of notes take
// seconds): the lane is a job of its own that playing does not wait for, that a job of the
// user's sets aside until it is done, and that a transcription of the notes alone does not lend
// the silence standing in for.
TEST(Flows, AnOpenedProjectsLaneFollowsWithoutHoldingTheWindow) {
    namespace session_ns = murrel_quindle_engine::domain::session;
    const auto opened_shell = [](Shell& sh) {
        sh.state.playback.output_host = audio_io::new_null_host();
        session_ns::Session s;
        s.title = "tab";
        s.notes = three_notes();
        auto silent = session_ns::render_notes_lane({}, session_ns::session_end_ms(s));
        auto audio = session_ns::new_single_source_audio("tab-project:/tmp/tab.murq", pcm_core::share_sparse_lane(std::move(*silent)));
        const JobTicket ticket = next_job_ticket(sh.state, true);
        sh.state.current_job = CurrentJob{ticket, std::nullopt, 0.0f, {}, std::nullopt};
        handle_job_event(sh.state, worker::BundleOpened{"/tmp/tab.murq", s, std::move(audio), std::nullopt, ticket, true});
    };
    const auto held = [](const Shell& sh) {
        const pcm_core::SparseLane* lane = sh.state.session_audio->source_buffer.sparse_lane();
        return lane ? pcm_core::held_samples(*lane) : sh.state.session_audio->source_buffer.audio().samples.size();
    };

    Shell sh;
    opened_shell(sh);
    EXPECT_EQ(sh.state.session.title, "tab");
    EXPECT_FALSE(sh.state.current_job);
    const auto* render = sh.last_job<worker::RenderSynthTrack>();
    ASSERT_TRUE(render);
    EXPECT_EQ(render->notes, sh.state.session.notes);
    ASSERT_TRUE(sh.state.synth_render_ticket);
    EXPECT_EQ(*sh.state.synth_render_ticket, render->ticket);

    // Play starts over the silent lane; the rendered one is taken up when it arrives.
    sh.act(Action::of(T::PlayPause));
    EXPECT_TRUE(is_playing(sh.state.session));
    EXPECT_EQ(held(sh), 0u);
    EXPECT_EQ(sh.jobs.size(), 1u);
    auto rendered = session_ns::render_notes_lane(render->notes, render->end_ms);
    handle_job_event(sh.state, worker::SynthTrackRendered{pcm_core::share_sparse_lane(std::move(*rendered)), render->ticket});
    EXPECT_GT(held(sh), 0u);
    EXPECT_FALSE(sh.state.synth_render_ticket);
    EXPECT_TRUE(is_playing(sh.state.session));

    // An export asked for meanwhile stops the render; it is asked for again once the export ends.
    Shell busy({"/out/x.mid"});
    opened_shell(busy);
    const sync_core::CancelToken first_render = busy.last_job<worker::RenderSynthTrack>()->cancel;
    busy.act(Action::of(T::Export).with_a(0));
    ASSERT_TRUE(busy.last_job<worker::ExportFile>());
    EXPECT_TRUE(sync_core::cancel_token_is_cancelled(first_render));
    EXPECT_FALSE(busy.state.synth_render_ticket);
    synth_render_check(busy.state);
    EXPECT_TRUE(busy.last_job<worker::ExportFile>());  // not while the export runs
    busy.state.current_job.reset();
    synth_render_check(busy.state);
    ASSERT_TRUE(busy.last_job<worker::RenderSynthTrack>());
    EXPECT_EQ(busy.last_job<worker::RenderSynthTrack>()->notes, busy.state.session.notes);

    // A transcription of the notes alone hands the job their notes to render first, on the
    // worker: nothing is rendered here, and the silence is not lent.
    for (const bool finishes : {false, true}) {
        SCOPED_TRACE(finishes ? "the job finishes" : "the job is cancelled");
        Shell analysed;
        opened_shell(analysed);
        const sync_core::CancelToken render_before = analysed.last_job<worker::RenderSynthTrack>()->cancel;
        analysed.act(Action::of(T::StartAnalysis));
        const auto* job = analysed.last_job<worker::TranscribeBass>();
        ASSERT_TRUE(job && job->render_lane && job->source_is_synth_lane);
        EXPECT_FALSE(job->source_audio);
        EXPECT_EQ(job->render_lane->notes, analysed.state.session.notes);
        EXPECT_EQ(job->render_lane->end_ms, session_ns::session_end_ms(analysed.state.session));
        EXPECT_TRUE(sync_core::cancel_token_is_cancelled(render_before));
        EXPECT_FALSE(analysed.state.synth_render_ticket);
        EXPECT_EQ(held(analysed), 0u);
        const JobTicket ticket = analysed.state.current_job->ticket;
        const std::size_t jobs_before = analysed.jobs.size();
        if (finishes) {
            auto lane = session_ns::render_notes_lane(job->render_lane->notes, job->render_lane->end_ms);
            const auto shared = pcm_core::share_sparse_lane(std::move(*lane));
            worker::TranscriptionFinished done{{}, session_ns::new_single_source_audio("transcribed:x", shared), ticket};
            done.result.notes = analysed.state.session.notes;
            handle_job_event(analysed.state, std::move(done));
        } else {
            handle_job_event(analysed.state, worker::JobCancelled{ticket});
        }
        synth_render_check(analysed.state);
        // Cancelled, the notes' lane is still to come and is asked for again; finished, the
        // job's result holds it.
        EXPECT_EQ(analysed.jobs.size(), jobs_before + (finishes ? 0u : 1u));
        EXPECT_EQ(analysed.state.synth_render_ticket.has_value(), !finishes);
    }
}

// Play after an edit does not render the lane on the window's thread (a large project takes
// seconds): the render is a job. A heard lane is waited for, so the first sound already follows
// the edit; an unheard one is taken up when it arrives. Notes changed while waiting are rendered
// again before playing starts.
TEST(Flows, PlayAfterAnEditPlaysTheEditedNotesWithoutHoldingTheWindow) {
    namespace session_ns = murrel_quindle_engine::domain::session;
    namespace mix = murrel_quindle_engine::infra::playback::mix;
    const auto edited_shell = [](Shell& sh, bool notes_only, bool synth_muted) {
        sh.state.playback.output_host = audio_io::new_null_host();
        session_ns::Session& s = sh.state.session;
        s.title = "song";
        s.notes = three_notes();
        s.note_id_counter = 3;
        s.synth_lane.muted = synth_muted;
        auto lane = session_ns::render_notes_lane(s.notes, session_ns::session_end_ms(s));
        auto shared = pcm_core::share_sparse_lane(std::move(*lane));
        sh.state.session_audio =
            notes_only ? session_ns::new_single_source_audio("tab-project:/tmp/song.murq", shared)
                       : session_ns::set_playback_audio(
                             session_ns::new_session_audio("audio:/tmp/song.wav", tone(44100 * 4), std::nullopt, std::nullopt),
                             shared);
        sh.act(Action::of(T::AddNote).with_v1(0).with_v2(2000).with_v3(300));
        ASSERT_TRUE(sh.state.synth_stale);
    };
    const auto arrive = [](Shell& sh, const worker::RenderSynthTrack& job) {
        auto rendered = session_ns::render_notes_lane(job.notes, job.end_ms);
        handle_job_event(sh.state, worker::SynthTrackRendered{pcm_core::share_sparse_lane(std::move(*rendered)), job.ticket});
        synth_render_check(sh.state);
    };
    // What the player plays is the audio set the session now holds.
    const auto plays_current_lane = [](const Shell& sh) {
        const auto* active = std::get_if<mix::ActivePlayback>(&sh.state.playback.state);
        return is_playing(sh.state.session) && active && active->source_key == sh.state.session_audio->audio_id;
    };

    struct Case {
        const char* name;
        bool notes_only;
        bool synth_muted;
        bool waits;
    };
    for (const Case& c : {Case{"song, synth lane muted: plays at once", false, true, false},
                          Case{"song, synth lane heard: waits for the lane", false, false, true},
                          Case{"notes only: waits for the lane", true, true, true}}) {
        SCOPED_TRACE(c.name);
        Shell sh;
        edited_shell(sh, c.notes_only, c.synth_muted);
        const std::string before_id = sh.state.session_audio->audio_id;
        sh.act(Action::of(T::PlayPause));
        const auto* job = sh.last_job<worker::RenderSynthTrack>();
        ASSERT_TRUE(job);
        EXPECT_EQ(job->notes, sh.state.session.notes);
        EXPECT_EQ(sh.state.session_audio->audio_id, before_id);  // nothing rendered here
        EXPECT_EQ(is_playing(sh.state.session), !c.waits);
        EXPECT_EQ(build_view_model(sh.state, {}, true).play_starting, c.waits);
        status_text(sh.state);
        EXPECT_EQ(sh.state.status_main.starts_with("Preparing the synth lane"), c.waits) << sh.state.status_main;

        // Another edit before the lane arrives: that lane is of notes no longer there.
        sh.act(Action::of(T::AddNote).with_v1(0).with_v2(3000).with_v3(300));
        const worker::RenderSynthTrack first = *job;
        arrive(sh, first);
        EXPECT_EQ(sh.state.session_audio->audio_id, before_id);
        EXPECT_EQ(is_playing(sh.state.session), !c.waits);
        const auto* again = sh.last_job<worker::RenderSynthTrack>();
        ASSERT_TRUE(again);
        ASSERT_NE(again->ticket, first.ticket);
        EXPECT_EQ(again->notes, sh.state.session.notes);

        arrive(sh, worker::RenderSynthTrack(*again));
        EXPECT_NE(sh.state.session_audio->audio_id, before_id);
        EXPECT_TRUE(plays_current_lane(sh));
        EXPECT_FALSE(sh.state.play_on_lane);
        EXPECT_FALSE(sh.state.synth_stale);
        EXPECT_FALSE(build_view_model(sh.state, {}, true).play_starting);
        status_text(sh.state);
        EXPECT_TRUE(sh.state.status_main.starts_with("Playing")) << sh.state.status_main;
    }

    // Pressed again while waiting: no start; the lane is still taken up.
    Shell twice;
    edited_shell(twice, false, false);
    twice.act(Action::of(T::PlayPause));
    twice.act(Action::of(T::PlayPause));
    EXPECT_FALSE(twice.state.play_on_lane);
    arrive(twice, worker::RenderSynthTrack(*twice.last_job<worker::RenderSynthTrack>()));
    EXPECT_FALSE(is_playing(twice.state.session));
    EXPECT_TRUE(twice.state.session_audio->audio_id.ends_with("#rev1"));

    // A job of the user's asked for while waiting: playing starts, the lane follows that job.
    Shell busy({"/out/x.mid"});
    edited_shell(busy, false, false);
    busy.act(Action::of(T::PlayPause));
    busy.act(Action::of(T::Export).with_a(0));
    ASSERT_TRUE(busy.last_job<worker::ExportFile>());
    EXPECT_TRUE(is_playing(busy.state.session));
    busy.state.current_job.reset();
    synth_render_check(busy.state);
    const auto* after = busy.last_job<worker::RenderSynthTrack>();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->notes, busy.state.session.notes);
    arrive(busy, worker::RenderSynthTrack(*after));
    EXPECT_TRUE(plays_current_lane(busy));

    // Play while a job of the user's runs: at once, with the lane rendered after it.
    Shell running;
    edited_shell(running, false, false);
    running.state.current_job = CurrentJob{next_job_ticket(running.state, false), std::nullopt, 0.0f, {}, std::nullopt};
    running.act(Action::of(T::PlayPause));
    EXPECT_TRUE(is_playing(running.state.session));
    EXPECT_TRUE(running.jobs.empty());
    running.state.current_job.reset();
    synth_render_check(running.state);
    ASSERT_TRUE(running.last_job<worker::RenderSynthTrack>());
    EXPECT_EQ(running.last_job<worker::RenderSynthTrack>()->notes, running.state.session.notes);

    // No worker to ask: rendered at once, as before.
    Shell alone;
    alone.state.submit_hook = [](EngineJob) -> std::expected<void, std::string> { return std::unexpected("no worker"); };
    edited_shell(alone, false, false);
    alone.act(Action::of(T::PlayPause));
    EXPECT_TRUE(plays_current_lane(alone));
    EXPECT_TRUE(alone.state.session_audio->audio_id.ends_with("#rev1"));
    EXPECT_FALSE(alone.state.synth_stale);

    // Notes written into a blank session: Play waits for their lane as a job too, over
    // silence of the same length, and starts when it arrives.
    Shell blank;
    blank.state.playback.output_host = audio_io::new_null_host();
    blank.act(Action::of(T::AddNote).with_v1(0).with_v2(1000).with_v3(300));
    blank.act(Action::of(T::AddNote).with_v1(1).with_v2(2500).with_v3(300));
    ASSERT_FALSE(blank.state.session_audio);
    blank.act(Action::of(T::PlayPause));
    const auto* blank_job = blank.last_job<worker::RenderSynthTrack>();
    ASSERT_TRUE(blank_job);
    EXPECT_EQ(blank_job->notes, blank.state.session.notes);
    ASSERT_TRUE(blank.state.session_audio);
    const pcm_core::SparseLane* standing_in = blank.state.session_audio->source_buffer.sparse_lane();
    ASSERT_TRUE(standing_in);
    EXPECT_EQ(pcm_core::held_samples(*standing_in), 0u);
    EXPECT_GE(blank.state.session_audio->duration_ms, session_ns::session_end_ms(blank.state.session));
    EXPECT_FALSE(is_playing(blank.state.session));
    EXPECT_TRUE(build_view_model(blank.state, {}, true).play_starting);
    arrive(blank, worker::RenderSynthTrack(*blank_job));
    EXPECT_TRUE(plays_current_lane(blank));
    const pcm_core::SparseLane* rendered_lane = blank.state.session_audio->source_buffer.sparse_lane();
    ASSERT_TRUE(rendered_lane);
    EXPECT_GT(pcm_core::held_samples(*rendered_lane), 0u);
}
