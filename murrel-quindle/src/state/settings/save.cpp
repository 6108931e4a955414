#include "murrel-quindle/state/settings/save.hpp"

#include <system_error>

#include "murrel-quindle/state/model/toasts.hpp"

namespace murrel_quindle::state {

namespace {

// A file that failed to load is kept beside the new one instead of being overwritten unseen.
void keep_damaged_file(AppState& state) {
    if (!state.settings_damaged || !state.settings_file) return;
    state.settings_damaged = false;
    std::error_code ec;
    std::filesystem::path aside = *state.settings_file;
    aside += ".damaged";
    std::filesystem::copy_file(*state.settings_file, aside, std::filesystem::copy_options::overwrite_existing, ec);
}

}  // namespace

void save_settings_now(AppState& state) {
    state.settings.appearance.appearance = std::string(theme_name(state.appearance.mode()));
    state.settings.appearance.accent = std::string(accent_name(state.appearance.accent()));
    state.settings.chord_display = state.session.chord_display == engine::domain::session::ChordDisplayMode::Degree
                                       ? ChordDisplay::Degree
                                       : ChordDisplay::Absolute;
    state.settings.follow_playhead = state.session.follow_playhead;
    if (!state.settings_file) return;
    keep_damaged_file(state);
    auto written = write_settings_file(*state.settings_file, state.settings);
    // Changes stay in force for the run; the user hears once that they will not last.
    if (!written && !state.settings_save_failed)
        push_toast(state, "Could not save settings: " + written.error(), ToastLevel::Warning);
    state.settings_save_failed = !written;
}

void add_recent_file(AppState& state, std::string path) {
    insert_recent_file(state.settings, std::move(path));
    save_settings_now(state);
}

}  // namespace murrel_quindle::state
