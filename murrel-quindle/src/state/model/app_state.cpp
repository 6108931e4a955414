/*
 * Builds the state the application starts with. The settings are read first, because the
 * appearance, the session and the language of the notices come from them. A settings file that
 * fails to load does not stop the start: the defaults stay in force and a warning toast tells of
 * it.
 */
#include "murrel-quindle/state/model/app_state.hpp"

#include "murrel-quindle/state/jobs/model_notices.hpp"
#include "murrel-quindle/state/model/toasts.hpp"
#include "murrel-quindle/state/settings/save.hpp"

namespace murrel_quindle::state {

namespace session_ns = engine::domain::session;

// The chord display and playhead following are held by the session while running;
// save_settings_now copies these two back into the settings.
Session initial_session(const AppSettings& settings) {
    Session s;
    s.tempo_bpm.reset();
    s.bass_lane = {1.0f, true, false};
    s.backing_lane = {1.0f, true, false};
    s.synth_lane = {1.0f, false, true};
    s.chord_display = settings.chord_display == ChordDisplay::Degree ? session_ns::ChordDisplayMode::Degree
                                                                      : session_ns::ChordDisplayMode::Absolute;
    s.follow_playhead = settings.follow_playhead;
    return s;
}

bool session_has_content(const Session& session) {
    return session.audio_metadata.has_value() || !session.notes.empty();
}

AppState initial_state(const StateOptions& options) {
    AppState state;
    std::optional<std::string> load_error;
    // An explicit file wins over the standard path. With neither, the path stays empty, so nothing
    // is read here and save_settings_now writes no file.
    state.settings_file = options.settings_file ? options.settings_file
                          : options.use_settings_path ? settings_path()
                                                      : std::nullopt;
    if (state.settings_file) {
        auto loaded = read_settings_file(*state.settings_file);
        if (!loaded) {
            load_error = loaded.error();
            // Makes the next save copy the unreadable file aside before replacing it.
            state.settings_damaged = true;
        } else if (*loaded) {
            // A missing file arrives as an empty optional, not as an error, so the defaults stay
            // without a warning.
            state.settings = std::move(**loaded);
        }
    }
    state.appearance = appearance_from_texts(state.settings.appearance.appearance, state.settings.appearance.accent);
    state.session = initial_session(state.settings);
    state.committed_ui = UiState{};
    state.working_ui = UiState{};
    std::vector<engine::infra::resources::OverrideNotice> notices;
    if (options.probe_models) {
        state.ai_readiness = engine::infra::resources::probe_ai_readiness();
        notices = engine::infra::resources::override_notices();
    }
    state.theme_pending = true;
    state.file_dialogs = file_dialogs::FileDialogs::from_environment();
    if (load_error) push_toast(state, settings_load_failure(*state.settings_file, *load_error), ToastLevel::Warning);
    // Said once, at start: a path the user set that the lookup passes over in silence. It stays
    // until dismissed, as the transcription it changes may come much later.
    for (const auto& notice : notices)
        push_toast(state, override_notice_message(notice, state.settings.locale), ToastLevel::Error);
    status_text(state);
    return state;
}

}  // namespace murrel_quindle::state
