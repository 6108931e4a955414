#include "murrel-quindle/state/flows/flows.hpp"

#include "base-core/unicode_text.hpp"
#include "murrel-quindle/state/jobs/jobs.hpp"

// The smallest working flows: they submit the engine job and nothing more (no export, save or
// native dialogs yet).
namespace murrel_quindle::state::flows {

namespace worker = murrel_quindle_engine::service::worker;

namespace {

bool is_project_path(std::string_view path) {
    const std::string lower = base_core::text::ascii_lower(path);
    return lower.ends_with(".murq") || lower.ends_with(".json");
}

}  // namespace

void new_blank_session(AppState& state) {
    next_job_ticket(state, true);
    engine::infra::playback::mix::stop_playback(state.playback);
    state.session = initial_session(state.settings);
    state.session_audio.reset();
    state.selection.clear();
    engine::domain::note::clear_undo_history(state.undo);
    state.committed_ui.startup_open = 0;
}

void load_demo(AppState& state) {
    const JobTicket ticket = next_job_ticket(state, true);
    state.current_job = CurrentJob{ticket, std::nullopt, 0.2f,
                                   chinese_messages(state.settings.locale) ? "正在准备内置示例律动…"
                                                                           : "Preparing built-in studio groove…"};
    submit_job(state, worker::LoadDemoGroove{ticket, state.settings.chord_display == ChordDisplay::Degree,
                                             state.settings.follow_playhead});
}

void open_path(AppState& state, std::string path) {
    state.committed_ui.startup_open = 0;
    if (state.session.dirty) {
        state.committed_ui.pending_path = std::move(path);
        state.committed_ui.pending_confirm = PendingConfirm::OpenPath;
        return;
    }
    open_path_now(state, std::move(path));
}

void open_path_now(AppState& state, std::string path) {
    engine::infra::playback::mix::stop_playback(state.playback);
    const JobTicket ticket = next_job_ticket(state, true);
    if (is_project_path(path)) {
        state.current_job = CurrentJob{ticket, std::nullopt, 0.1f, "Opening .murq project…"};
        submit_job(state, worker::OpenBundle{path, ticket});
    } else {
        state.current_job = CurrentJob{ticket, std::nullopt, 0.08f, "Opening audio…"};
        submit_job(state, worker::ImportAudio{path, ticket});
    }
}

void save_project(AppState&, const std::filesystem::path&) {}

void export_project(AppState&, std::uint8_t) {}

void start_analysis(AppState& state) {
    if (is_busy(state) || !state.session.source_audio_path) return;
    const JobTicket ticket = next_job_ticket(state, false);
    sync_core::CancelToken token = sync_core::cancel::new_cancel_token();
    state.current_job = CurrentJob{ticket, token, 0.04f,
                                   chinese_messages(state.settings.locale) ? "正在启动本地 AI 分轨与扒谱…"
                                                                           : "Starting local AI bass analysis…"};
    worker::TranscribeBass job{std::nullopt,
                               *state.session.source_audio_path,
                               {"standard", state.settings.auto_separate_bass},
                               std::nullopt,
                               token,
                               ticket,
                               static_cast<engine::service::transcribe::Language>(state.settings.locale)};
    submit_job(state, std::move(job));
}

std::string safe_file_stem(std::string_view name) {
    std::string out;
    for (char c : name) out.push_back(c == '/' || c == '\\' || c == ':' ? '_' : c);
    return out.empty() ? std::string("murrel-quindle-session") : out;
}

std::optional<std::string> open_audio_dialog(AppState&) { return std::nullopt; }
std::optional<std::string> open_project_dialog(AppState&) { return std::nullopt; }
std::optional<std::filesystem::path> save_project_dialog(AppState&, std::string_view) { return std::nullopt; }

}  // namespace murrel_quindle::state::flows
