/*
 * Gives the header's three panels a spoken form. header_texts builds the strings from the status
 * model, and header_access pairs each with the horizontal range that status_panel_layout assigns
 * to its panel, over the full height of the plate. Both use the same model and layout helpers as
 * the rest of the header code, so a change to those helpers changes the labels too.
 */
#include <array>

#include "murrel-quindle-engine/domain/note/bass_note.hpp"
#include "murrel-quindle/views/workbench/header.hpp"

// The header's panels for assistive tools: one label each with the values it shows.
namespace murrel_quindle::views {

namespace {

std::string joined(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) {
        // Skipping empty parts before adding the separator avoids a leading, trailing or doubled
        // dot.
        if (p.empty()) continue;
        if (!out.empty()) out += " \u00b7 ";
        out += p;
    }
    return out;
}

}  // namespace

HeaderTexts header_texts(const StatusDisplayModel& m) {
    HeaderTexts t;
    // Session and locale are reached through the view, so without one the three texts stay empty.
    if (!m.view) return t;
    const auto& s = m.view->session;
    const Locale locale = m.view->locale;
    const std::uint8_t tuning = std::uint8_t(s.tuning);
    std::string main = "\u2014", detail;
    // A note takes precedence over the chord for the main text and its detail. The chord then
    // still appears in the row below, and with neither present the dash stands alone.
    if (m.active_note) {
        main = murrel_quindle_engine::domain::note::midi_note_name(m.active_note->pitch);
        detail = note_detail_text(*m.active_note, tuning);
    } else if (m.current_chord) {
        main = m.current_chord->display_text;
        detail = m.current_chord->degree_text;
    }
    // chord_row_text returns nothing without a chord, so the tuning name fills the row instead.
    const std::string row = m.current_chord ? chord_row_text(m, locale) : std::string(tuning_name(tuning));
    t.note = view_text(locale, "oled.note") + ": " + joined({main, detail, row});
    const TempoTexts tempo = tempo_texts(m.tempo_valid, m.bpm, s.speed);
    t.harmony = view_text(locale, "oled.harmony") + ": " +
                joined({m.key_label.empty() ? std::string("\u2014") : m.key_label, pitch_shift_text(s.pitch_shift, tuning),
                        tempo.big + " " + tempo.small});
    t.timecode = view_text(locale, "oled.timecode") + ": " +
                 joined({m.timecode + " / " + m.end_text, timecode_status_row(m, locale).text});
    return t;
}

void header_access(ui_toolkit::Context& ctx, const ui_toolkit::Response& plate, const StatusDisplayModel& m) {
    // Leaves before any string is built when no assistive tool needs them.
    if (!ctx.accessibility_enabled()) return;
    const HeaderTexts t = header_texts(m);
    const StatusPanels pl = status_panel_layout(plate.rect);
    // The entries point into t, so t has to outlive the loop. The position in this array also
    // feeds each node's id, so reordering the panels changes their ids.
    const std::array<std::pair<const std::string*, Rect>, 3> panels = {{
        {&t.note, {{pl.nx0, plate.rect.min.y}, {pl.nx1, plate.rect.max.y}}},
        {&t.harmony, {{pl.hx, plate.rect.min.y}, {pl.hx1, plate.rect.max.y}}},
        {&t.timecode, {{pl.tx, plate.rect.min.y}, {pl.tx1, plate.rect.max.y}}},
    }};
    for (std::size_t i = 0; i < panels.size(); ++i)
        ctx.access_node(plate.id.with(i), [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::label;
            n.label = *panels[i].first;
            n.rect = panels[i].second;
        }, plate.access_parent);
}

}  // namespace murrel_quindle::views
