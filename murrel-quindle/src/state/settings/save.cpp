/*
 * Saves the settings held in the state and words load and save failures for the user. A save first
 * copies the live choices into the settings record, then keeps a damaged file aside, then writes.
 * Two flags in the state link one save to the next: one asks for the copy of a damaged file, the
 * other mutes repeated warnings.
 */
#include "murrel-quindle/state/settings/save.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "../jobs/failure_words.hpp"
#include "../jobs/file_failures.hpp"
#include "base-core/os_error_text.hpp"
#include "murrel-quindle/state/model/toasts.hpp"

namespace murrel_quindle::state {

namespace {

// A file that failed to load is kept beside the new one instead of being overwritten unseen.
void keep_damaged_file(AppState& state) {
    if (!state.settings_damaged || !state.settings_file) return;
    // Cleared at the first save after a failed load. Were it left set, a second save would copy
    // the newly written file over the kept damaged one.
    state.settings_damaged = false;
    std::error_code ec;
    std::filesystem::path aside = *state.settings_file;
    // Appended to the whole name, so "a.json" is kept as "a.json.damaged".
    aside += ".damaged";
    std::filesystem::copy_file(*state.settings_file, aside, std::filesystem::copy_options::overwrite_existing, ec);
}

// The system's words that end a failed write ("cannot write /x: No space left on device"),
// as the plain cause every other failed write gives.
std::string plain_write_cause(std::string_view text) {
    // The error arrives as words without its number, so the number is found again by comparing
    // endings. Text that ends in none of these messages is passed on unchanged.
    for (int e : {ENOSPC, EDQUOT, EROFS, EACCES, EPERM, EIO, ENOTDIR, EISDIR, ENAMETOOLONG})
        if (text.ends_with(std::strerror(e))) return base_core::file::plain_os_error(e);
    return std::string(text);
}

}  // namespace

std::string settings_save_failure(const std::filesystem::path& file, std::string_view error, Locale locale) {
    const std::string cause = plain_write_cause(error);
    const std::string localized = localized_cause(cause, locale);
    // An empty translation of the cause falls back to the untranslated one.
    return failure_words_filled(
        "Could not save the settings in {quoted}: {cause}. The changes apply until Murrel Quindle closes.", locale,
        {{"quoted", base_core::file::quoted_path(file)},
         {"name", base_core::file::printable_path(file)},
         {"cause", localized.empty() ? cause : localized}});
}

std::string settings_load_failure(const std::filesystem::path& file, std::string_view error) {
    // These prefixes must match, letter for letter, those read_settings_file puts before its
    // errors. They are cut off so that the message does not introduce the cause twice.
    constexpr std::string_view malformed = "Settings file is malformed: ", unread = "Could not read settings: ";
    const std::string quoted = base_core::file::quoted_path(file);
    constexpr std::string_view defaults = ". Murrel Quindle starts with its defaults.";
    if (error.starts_with(malformed))
        return "The settings file " + quoted + " is malformed: " + std::string(error.substr(malformed.size())) +
               std::string(defaults);
    if (error.starts_with(unread))
        return "Could not read the settings file " + quoted + ": " + std::string(error.substr(unread.size())) +
               std::string(defaults);
    return "Could not read the settings file " + quoted + ": " + std::string(error) + std::string(defaults);
}

// The record is brought up to date before the check for a file, so a run without one still has
// current values in state.settings.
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
        push_toast(state, settings_save_failure(*state.settings_file, written.error(), state.settings.locale),
                   ToastLevel::Warning);
    // Follows the latest write: three failures in a row raise one warning, and a success lets the
    // next failure warn again.
    state.settings_save_failed = !written;
}

void add_recent_file(AppState& state, std::string path) {
    insert_recent_file(state.settings, std::move(path));
    save_settings_now(state);
}

}  // namespace murrel_quindle::state
