#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "murrel-quindle-engine/domain/note/clipboard.hpp"
#include "murrel-quindle-engine/domain/note/undo.hpp"
#include "murrel-quindle-engine/domain/session/session.hpp"
#include "murrel-quindle-engine/domain/session/session_audio.hpp"
#include "murrel-quindle-engine/infra/playback/audition/player.hpp"
#include "murrel-quindle-engine/infra/playback/mix/controller.hpp"
#include "murrel-quindle-engine/infra/resources.hpp"
#include "murrel-quindle-engine/service/worker/engine_worker.hpp"
#include "murrel-quindle/state/actions/action.hpp"
#include "murrel-quindle/state/file_dialogs/file_dialogs.hpp"
#include "murrel-quindle/state/model/view_block.hpp"
#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/state/settings/settings.hpp"
#include "sync-core/cancel_token.hpp"
#include "zelo-kit/theme/palette.hpp"

namespace murrel_quindle::state {

namespace engine = murrel_quindle_engine;
using engine::domain::note::BassNote;
using engine::domain::note::ClipNote;
using engine::domain::note::UndoHistory;
using engine::domain::session::Session;
using engine::domain::session::SessionAudio;
using engine::infra::bundle::BundleSourceRef;
using engine::infra::playback::audition::AuditionPlayer;
using engine::infra::playback::mix::PlaybackController;
using engine::infra::resources::AiReadiness;
using engine::service::worker::EngineJob;
using engine::service::worker::EngineWorker;
using engine::service::worker::JobTicket;

using Clock = std::chrono::steady_clock;

// Asks the window for a new frame; callable from any thread. Clones go to the engine worker
// and the playhead ticker.
using WakeCallback = std::function<void()>;

enum class ToastLevel : std::uint8_t { Info = 0, Success = 1, Warning = 2, Error = 3 };

struct Toast {
    std::string text;
    std::uint64_t id = 0;
    ToastLevel level = ToastLevel::Info;
    Clock::time_point created{};
};

// What the overlay draws: a copy of each toast without its time stamp.
struct ToastItem {
    std::string text;
    std::uint64_t id = 0;
    ToastLevel level = ToastLevel::Info;
    friend bool operator==(const ToastItem&, const ToastItem&) = default;
};

inline constexpr std::size_t max_toasts = 4;
// The longest toast text, in code points: a longer one keeps its start and its end.
inline constexpr std::size_t longest_toast = 600;

struct QuantizeSourceEntry {
    std::string id;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
};

// What a job does to which of the user's files, so that its failure can name them.
enum class FileOperation : std::uint8_t { OpenAudio, OpenProject, Save, Export };
struct FileTask {
    FileOperation operation = FileOperation::OpenAudio;
    std::filesystem::path path;  // the file as the job writes or reads it
};

// What a transcription changes before it finishes, as it was when it started: a cancelled
// one puts it back, so no half of its result stays in the session.
struct AnalysisBefore {
    std::optional<engine::domain::session::KeySignature> key;
    std::vector<engine::domain::session::ChordRegion> chords;
    std::optional<float> tempo_bpm;
    std::uint64_t grid_origin_ms = 0;
    bool has_stems = false;
    std::string audio_id;
    std::optional<engine::domain::session::SharedAudioBuffer> bass_stem;
    std::optional<engine::domain::session::SharedAudioBuffer> backing_stem;
};

// The job the user waits for; the shell is busy while one exists.
struct CurrentJob {
    JobTicket ticket;
    std::optional<sync_core::CancelToken> cancel;  // transcription only
    float progress = 0.0f;
    std::string label;
    std::optional<FileTask> file{};
    std::optional<AnalysisBefore> before{};  // transcription only
    // A save the unsaved-changes question asked for: once it is written, the question's action
    // goes on; a save that fails ends the question.
    bool then_pending = false;
    // The worker's last progress line as it sent it; label is that line in the window's language.
    std::string stage{};
};

// The application object: owns the session, the engine worker, playback, the settings,
// toasts, status texts, undo history, selection and dialog state. Lives on the GUI thread.
struct AppState {
    // UI state: committed between frames, working within one.
    UiState committed_ui;
    UiState working_ui;
    ActionList frame_actions;
    bool pass_pending = false;

    // Jobs.
    std::optional<JobTicket> synth_render_ticket;
    std::optional<sync_core::CancelToken> synth_render_cancel;  // of that render
    std::optional<CurrentJob> current_job;
    std::uint64_t session_generation = 1;
    std::uint64_t request_serial = 1;
    std::optional<BundleSourceRef> bundle_source;

    // Audio engines and the worker.
    AuditionPlayer audition;
    PlaybackController playback;
    std::optional<EngineWorker> worker;
    // Tests route submissions here instead of a worker.
    std::function<std::expected<void, std::string>(EngineJob)> submit_hook;

    // The session and its audio.
    Session session;
    std::optional<SessionAudio> session_audio;
    std::uint64_t synth_revision = 0;
    bool synth_stale = false;
    // The lane of these notes is to be rendered as soon as no other job runs, playing or not
    // (an opened project's, or one a job of the user's set aside).
    bool synth_lane_wanted = false;
    // Play was pressed while the heard lane lagged the notes: playing starts when the render
    // of the current notes arrives.
    bool play_on_lane = false;
    // The notes' reach for the views, rebuilt before a frame's first pass once an action or a
    // job event may have changed the notes.
    std::vector<std::uint64_t> note_reach;
    views::SessionExtent extent;  // with the reach
    std::optional<std::size_t> selected_note;  // index of the one selected note, with the reach
    bool note_reach_stale = true;

    // Editing.
    std::vector<ClipNote> clipboard;
    UndoHistory undo;
    NoteSelection selection;
    // Where every note stood when the first Quantize after another edit ran.
    std::optional<std::vector<QuantizeSourceEntry>> quantize_source;
    // Tests hear auditions here instead of through the player.
    std::function<void(std::uint32_t pitch, std::uint8_t velocity, std::uint8_t technique)> audition_hook;

    // The native open and save dialogs.
    file_dialogs::FileDialogs file_dialogs;

    // Settings and where they are kept (none: no config folder).
    AppSettings settings;
    std::optional<std::filesystem::path> settings_file;
    // The file on disk failed to load: it is copied aside before the first write replaces it.
    bool settings_damaged = false;
    bool settings_save_failed = false;  // the last write failed (shown once)

    // Toasts and texts.
    std::vector<Toast> toasts;
    std::vector<ToastItem> toast_items;
    std::uint64_t next_toast_id = 1;
    std::string status_main;
    std::string status_right;
    std::string window_title;

    WakeCallback wake;
    zelo_kit::theme::AppearanceWord appearance{{1, 0, 2, 1}};
    bool theme_pending = true;
    AiReadiness ai_readiness;

    bool files_hovering = false;
    bool quit = false;
    float meter_phase = 0.0f;  // the meters' shimmer, kept between frames
};

// Where initial_state reads its settings from; tests give a folder of their own.
struct StateOptions {
    std::optional<std::filesystem::path> settings_file = std::nullopt;  // none: settings_path()
    bool use_settings_path = true;  // false with no file: defaults, nothing written
    bool probe_models = true;
};

// The settings loaded (a bad file: defaults and a warning toast) and every other field at its
// start value: no worker, no audio threads, the startup dialog open.
AppState initial_state(const StateOptions& options = {});

// The initial session: chord display and follow playhead from the settings.
Session initial_session(const AppSettings& settings);

// Shorthands the dispatcher, flows and views share.
inline bool is_busy(const AppState& state) { return state.current_job.has_value(); }
inline Locale locale_of(const AppState& state) { return state.settings.locale; }
// Status byte 1 only: 0 is paused or stopped, 2 idle.
inline bool is_playing(const Session& session) { return session.playback.status == 1; }
bool session_has_content(const Session& session);  // audio or at least one note

}  // namespace murrel_quindle::state
