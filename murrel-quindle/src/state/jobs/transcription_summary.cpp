/*
 * Turns the outcome of a transcription into the text and level of one toast. A run that found
 * notes gives a success with both counts, worded in place for English and through the catalog for
 * other locales. A run without notes gives a warning that names the song and the first reason that
 * fits: silence, then shortness, then no reason at all.
 */
#include "transcription_summary.hpp"

#include <cstdio>
#include <filesystem>

#include "base-core/os_error_text.hpp"
#include "failure_words.hpp"
#include "murrel-quindle/state/i18n/app_catalog.hpp"
#include "murrel-quindle/state/settings/settings.hpp"
#include "zelo-kit/i18n/text_values.hpp"

namespace murrel_quindle::state {
namespace {

// Peaks below -60 dBFS: dither or hiss, no music (a sox "silence" peaks at one 16-bit step).
constexpr float silent_peak = 0.001f;
// Shorter than this, the length is worth telling: a cut-off copy holds only a moment.
constexpr std::uint64_t short_song_ms = 2000;

}  // namespace

// Falls through on an empty source name, then on a path with no last component, such as one ending
// in a slash, before it settles for the title.
std::string song_name(const Session& s) {
    if (s.source_file_name && !s.source_file_name->empty()) return base_core::file::printable_text(*s.source_file_name);
    if (s.audio_metadata) {
        const std::filesystem::path path(s.audio_metadata->path);
        if (!path.filename().empty()) return base_core::file::printable_text(path.filename().native());
    }
    return base_core::file::printable_text(s.title);
}

TranscriptionSummary transcription_summary(const Session& s, std::size_t notes, std::size_t chords, Locale locale) {
    if (notes > 0) {
        // English says one note or chord in the singular; the translations count without a plural.
        if (locale == Locale::En)
            return {"Transcribed " + std::to_string(notes) + (notes == 1 ? " bass note & " : " bass notes & ") +
                        std::to_string(chords) + (chords == 1 ? " chord" : " chords"),
                    ToastLevel::Success};
        return {app_text_filled(locale, "toast.transcribed", {{"notes", std::to_string(notes)}, {"chords", std::to_string(chords)}}),
                ToastLevel::Success};
    }
    const std::string name = song_name(s);
    // The negated comparison lets a NaN peak count as silent, which `peak < silent_peak` would
    // not.
    const bool silent = s.audio_metadata && !(s.audio_metadata->peak_amplitude >= silent_peak);
    // Without metadata the length is taken as the limit itself: 2000 is not below 2000, so the
    // short-song wording is not chosen.
    const std::uint64_t ms = s.audio_metadata ? s.audio_metadata->duration_ms : short_song_ms;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(ms) / 1000.0);
    const bool short_song = ms < short_song_ms;
    if (silent) return {failure_words_filled("No bass notes in \"{song}\": the song is silent.", locale, {{"song", name}}), ToastLevel::Warning};
    if (short_song) {
        const std::string shown = zelo_kit::i18n::localize_number(seconds, static_cast<std::uint8_t>(locale_to_language(locale)));
        return {failure_words_filled("No bass notes were found in \"{song}\": it lasts only {seconds} s.", locale,
                                     {{"song", name}, {"seconds", shown}}),
                ToastLevel::Warning};
    }
    return {failure_words_filled("No bass notes were found in \"{song}\".", locale, {{"song", name}}), ToastLevel::Warning};
}

}  // namespace murrel_quindle::state
