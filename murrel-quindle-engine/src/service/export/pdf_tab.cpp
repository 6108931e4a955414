/*
 * Turns a session view into a bass tab PDF. build_tab_export_input translates the view's tuning,
 * tab notes, chords, key and timing into the engraver's request without touching the disk.
 * export_tab_pdf then lays out the document, renders it and writes the bytes, stopping at the
 * first step that fails, so the target path is not touched until a whole PDF exists.
 */
#include "murrel-quindle-engine/service/export/pdf_tab.hpp"

#include "base-core/unicode_text.hpp"
#include "engrave-core/tab/bass/convert.hpp"
#include "murrel-quindle-engine/domain/note/millis.hpp"
#include "murrel-quindle-engine/domain/note/tuning_table.hpp"
#include "murrel-quindle-engine/service/export/bass_track.hpp"

namespace murrel_quindle_engine::service::exports {

namespace {

namespace tab = engrave_core::tab::bass;
using domain::note::NoteTechnique;

constexpr std::string_view kFooter = "Transcribed with Murrel Quindle";
constexpr std::string_view kRenderFailure = "Failed to render PDF: ";

tab::TabMark mark_for(NoteTechnique technique) {
    switch (technique) {
        case NoteTechnique::Ghost: return tab::TabMark::Ghost;
        case NoteTechnique::HammerOn: return tab::TabMark::HammerOn;
        case NoteTechnique::PullOff: return tab::TabMark::PullOff;
        // The source technique has no direction, so slides are all drawn with the upward mark.
        case NoteTechnique::Slide: return tab::TabMark::SlideUp;
        case NoteTechnique::Slap: return tab::TabMark::Slap;
        case NoteTechnique::Normal: break;
    }
    return tab::TabMark::None;
}

// Yields text such as "A minor" from " A " and "MINOR". A blank tonic or another mode leaves the
// key out of the request. Unlike midi_key_signature, it does not check that the tonic is a known
// note name.
std::optional<std::string> key_text(const domain::session::ExportView& view) {
    if (!view.key) return std::nullopt;
    const std::string_view tonic = base_core::text::trim_white_space(view.key->tonic);
    if (tonic.empty()) return std::nullopt;
    const std::string mode = base_core::text::ascii_lower(base_core::text::trim_white_space(view.key->mode));
    if (mode != "major" && mode != "minor") return std::nullopt;
    return std::string(tonic) + " " + mode;
}

}  // namespace

// The outer list of input.notes stands for strings and keeps the order of view.tab. Times go over
// in milliseconds, the unit the chord starts and the grid origin already use.
TabExportInput build_tab_export_input(const domain::session::ExportView& view, std::uint8_t grid_choice) {
    TabExportInput input;
    tab::TabExportRequest& request = input.request;
    for (const auto& string : domain::note::tab_tuning_for_name(view.tuning_name)) {
        request.tuning.emplace_back(string.pitch_class, string.octave);
    }

    // May be null when there is no bass track, so it is tested before its notes are read.
    const auto* bass = find_bass_track(view.tracks);
    if (view.tab.empty()) {
        // Without a tab, the engraver still gets one empty list per string of the tuning, so the
        // lists match the tuning in number.
        input.notes.resize(request.tuning.size());
    } else {
        input.notes.reserve(view.tab.size());
        for (const auto& string : view.tab) {
            auto& list = input.notes.emplace_back();
            list.reserve(string.size());
            for (const auto& note : string) {
                // A note index without a bass track, or past its notes, carries no technique.
                tab::TabMark mark = tab::TabMark::None;
                // The index is checked against the track's current notes, as the tab holds only a
                // number and not the note itself.
                if (bass && note.note_index && *note.note_index < bass->notes.size()) {
                    mark = mark_for(domain::note::parse_note_technique(tab_note_technique(bass, note)));
                }
                list.push_back(tab::TabSourceNote{domain::note::seconds_to_ms(note.start),
                                                  domain::note::seconds_to_ms(note.duration), note.fret,
                                                  static_cast<std::uint8_t>(mark)});
            }
        }
    }

    // The trimmed text only decides whether there is a title; the title itself goes over
    // untrimmed, and a blank one leaves the field unset.
    if (!base_core::text::trim_white_space(view.title).empty()) request.title = view.title;
    request.time_signature = "4/4";
    request.key = key_text(view);
    request.footer = std::string(kFooter);
    // Gives the grid step in quarter notes: choice 0 is 4/4 = 1, choice 1 is 4/8 = 0.5 and choice
    // 2 is 4/16 = 0.25. Values from kNoQuantizeGrid up leave the grid unset, which also keeps them
    // out of the shift.
    if (grid_choice < kNoQuantizeGrid) request.quantize_grid = 4.0f / static_cast<float>(4u << grid_choice);
    for (const auto& region : view.chords) {
        request.chords.push_back(tab::TabChordRequest{std::string(region.name()), region.start_ms});
    }
    request.tempo = view.tempo_bpm;
    request.grid_origin_ms = view.grid_origin_ms;
    return input;
}

std::expected<PdfTabExport, ExportError> export_tab_pdf(const domain::session::ExportView& view,
                                                        const std::filesystem::path& path, std::uint8_t grid_choice,
                                                        tab::CjkFontLocator locate_fonts) {
    const TabExportInput input = build_tab_export_input(view, grid_choice);
    auto document = tab::build_bass_tab(input.notes, input.request);
    if (!document) return std::unexpected(std::string(kRenderFailure) + document.error().message);
    auto pdf = tab::render_tab_pdf(*document, locate_fonts);
    if (!pdf) return std::unexpected(std::string(kRenderFailure) + pdf.error().message);
    if (auto written = write_export_file(path, pdf->bytes); !written) return std::unexpected(written.error());
    PdfTabExport result;
    // A missing CJK font does not fail the export: the PDF is already written, and the caller gets
    // a warning to show beside the success.
    if (pdf->cjk_font_missing) result.warning = std::string(kMissingCjkFontWarning);
    return result;
}

}  // namespace murrel_quindle_engine::service::exports
