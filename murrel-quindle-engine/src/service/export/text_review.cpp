/*
 * Writes a session as plain text for reading or pasting into a spreadsheet: a title and a tuning
 * line, then tab-separated tables. The bass notes table appears even when it has no rows, while
 * tab and chords are left out when empty. build_text_review assembles the whole text in memory,
 * passing names that come from the session through cell, and export_text_review saves it with
 * write_export_file.
 */
#include "murrel-quindle-engine/service/export/text_review.hpp"

#include <array>
#include <cstdio>

#include "base-core/unicode_text.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"
#include "murrel-quindle-engine/service/export/bass_track.hpp"

namespace murrel_quindle_engine::service::exports {

namespace {

using domain::note::BassTuning;

constexpr std::string_view kDefaultTitle = "Murrel Quindle Draft";

// The label reads from the lowest string to the highest, but `names` runs from the highest down,
// as it is indexed by the string's position in view.tab. A four-string tuning leaves the fifth
// name blank, and `count` keeps it from being used.
struct TuningLabels {
    std::string_view label;
    std::array<std::string_view, 5> names;
    std::size_t count;
};

TuningLabels labels_for(BassTuning tuning) {
    switch (tuning) {
        case BassTuning::DropD: return {"D A D G", {"G", "D", "A", "D", ""}, 4};
        case BassTuning::FiveString: return {"B E A D G", {"G", "D", "A", "E", "B"}, 5};
        case BassTuning::Standard: break;
    }
    return {"E A D G", {"G", "D", "A", "E", ""}, 4};
}

// Control characters and line separators inside a cell would break the table: they become spaces.
std::string cell(std::string_view text) { return base_core::text::one_line(text); }

// snprintf cuts the result to 63 characters instead of running past the buffer.
std::string fixed(double value, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, value);
    return buf;
}

// Takes views, so callers may pass temporaries such as std::to_string results: they live until the
// call ends, and their text is copied here. It does not clean the cells, so free text must go
// through cell first.
void line(std::string& out, std::initializer_list<std::string_view> cells) {
    bool first = true;
    for (const std::string_view c : cells) {
        if (!first) out.push_back('\t');
        first = false;
        out.append(c);
    }
    out.push_back('\n');
}

}  // namespace

std::string build_text_review(const domain::session::ExportView& view) {
    using domain::note::seconds_to_ms;
    const TuningLabels tuning = labels_for(domain::note::parse_tuning_name(view.tuning_name));
    std::string out;
    const std::string_view title = base_core::text::trim_white_space(view.title);
    out += title.empty() ? std::string(kDefaultTitle) : cell(title);
    out += "\n";
    // Shows the view's tempo as stored; the MIDI export limits its own tempo to 20 to 300.
    out += "Tuning: " + std::string(tuning.label) + " | Tempo: " + fixed(view.tempo_bpm, 1) + " BPM";
    // Where bar 1 begins, so the millisecond times below can be read against the bars.
    if (view.grid_origin_ms != 0) out += " | Bar 1 at " + std::to_string(view.grid_origin_ms) + " ms";
    out += "\n";

    out += "\nBass notes\n";
    line(out, {"Pitch", "Start ms", "Duration ms", "Velocity"});
    for (const auto& note : view.notes) {
        line(out, {domain::note::midi_note_name(note.pitch), std::to_string(seconds_to_ms(note.start)),
                   std::to_string(seconds_to_ms(note.duration)), std::to_string(note.velocity)});
    }

    if (!view.tab.empty()) {
        const auto* bass = find_bass_track(view.tracks);
        out += "\nBass tab\n";
        line(out, {"String", "Fret", "Start ms", "Duration ms", "Technique"});
        for (std::size_t s = 0; s < view.tab.size(); ++s) {
            // A tab with more strings than the tuning names still prints its notes, under "?".
            const std::string_view name = s < tuning.count ? tuning.names[s] : "?";
            for (const auto& note : view.tab[s]) {
                // bass may be null here and is passed on as it is; a note without a technique
                // reads "normal".
                const auto technique = tab_note_technique(bass, note);
                line(out, {name, std::to_string(note.fret), std::to_string(seconds_to_ms(note.start)),
                           std::to_string(seconds_to_ms(note.duration)), technique ? cell(*technique) : "normal"});
            }
        }
    }

    if (!view.chords.empty()) {
        out += "\nChords\n";
        line(out, {"Chord", "Start ms", "End ms", "Confidence"});
        for (const auto& region : view.chords) {
            line(out, {cell(region.name()), std::to_string(region.start_ms), std::to_string(region.end_ms),
                       fixed(region.confidence, 2)});
        }
    }
    return out;
}

ExportResult export_text_review(const domain::session::ExportView& view, const std::filesystem::path& path) {
    return write_export_file(path, build_text_review(view));
}

}  // namespace murrel_quindle_engine::service::exports
