/*
 * Holds the small calculations behind the note inspector: which note it shows, how stored values
 * map to control segments, and how typed numbers become values a note can hold. The conversions
 * share no state and bring odd input into range instead of rejecting it.
 */
#include <algorithm>
#include <cmath>

#include "murrel-quindle-engine/domain/tuning/fingering.hpp"
#include "murrel-quindle/views/dock/inspector.hpp"
#include "murrel-quindle/views/note_window.hpp"
#include "murrel-quindle/views/controls/number_stepper.hpp"
#include "murrel-quindle/views/workbench/number_text.hpp"

namespace murrel_quindle::views {

const BassNote* inspected_note(const FrameView& view) {
    if (view.extent) return view.selected_note;
    // Without a precomputed extent the selection is searched here, and the result points into the
    // session's own notes.
    const auto i = single_selected_note(view.session.notes, view.selection);
    return i ? &view.session.notes[*i] : nullptr;
}

std::string inspector_note_label(std::int32_t pitch, bool compact) {
    std::string name = murrel_quindle_engine::domain::note::midi_note_name(pitch);
    if (compact) return name;
    return name + " \u00B7 " + format_frequency_hz(midi_pitch_frequency(pitch));
}

bool inspector_compact(float w) { return w < 1140; }

std::size_t inspector_string_segment(std::uint64_t string, std::uint8_t tuning) {
    // Tuning 2 has five strings and the others four, so string 7 under tuning 0 lands on segment
    // 3.
    const std::uint64_t n = tuning == 2 ? 5 : 4;
    return std::size_t(std::min(string, n - 1));
}

std::size_t inspector_technique_segment(std::uint8_t technique) { return technique <= 5 ? technique : 0; }

double inspector_duration_value(const BassNote& n) {
    // Unsigned subtraction would wrap if the end came before the start, so such a note counts as 0
    // and then shows as 1.
    const std::uint64_t d = n.end_ms > n.start_ms ? n.end_ms - n.start_ms : 0;
    return double(std::max<std::uint64_t>(d, 1));
}

std::uint8_t fret_from_value(double v) { return std::uint8_t(std::clamp(std::round(std::isfinite(v) ? v : 0.0), 0.0, 24.0)); }

std::uint64_t duration_from_value(double v) {
    const double r = std::max(std::round(std::isnan(v) ? 25.0 : v), 25.0);
    // Casting a double beyond the 64-bit range is undefined, so huge values and infinity saturate
    // first.
    if (r >= 1.8e19) return UINT64_MAX;
    return std::uint64_t(r);
}

std::uint8_t velocity_from_value(double v) {
    return std::uint8_t(std::clamp(std::round(std::isfinite(v) ? v : 1.0), 1.0, 127.0));
}

bool has_alternative_string(std::uint8_t tuning, std::int32_t pitch) {
    using murrel_quindle_engine::domain::note::BassTuning;
    return murrel_quindle_engine::domain::tuning::playable_positions(BassTuning(std::min<std::uint8_t>(tuning, 2)), pitch).size() >= 2;
}

SummaryParts summary_parts(float w) { return {w > 420, w > 660}; }

AiStackTag ai_stack_tag(const state::AiReadiness& r, Locale locale) {
    const bool ready = r.basic_pitch && r.onnx_runtime;
    return {view_text(locale, "inspector.ai_models") + " \u00B7 " +
                view_text(locale, ready ? "inspector.models_ready" : "inspector.models_missing"),
            ready};
}

NoteStripWidths fit_note_strip(float room, float fixed, NoteStripWidths w) {
    float deficit = fixed + w.fret + w.duration + w.velocity + w.technique - room;
    if (!(deficit > 0)) return w;
    float* steppers[] = {&w.fret, &w.duration, &w.velocity};
    float slack = 0;
    for (float* s : steppers) slack += std::max(*s - stepper_min_width, 0.0f);
    if (slack > 0) {
        const float take = std::min(deficit, slack);
        // Each stepper gives in proportion to its width above the minimum: with 30, 60 and 10 to
        // spare and 50 to find, they lose 15, 30 and 5. Technique absorbs what remains.
        for (float* s : steppers) *s -= std::max(*s - stepper_min_width, 0.0f) / slack * take;
        deficit -= take;
    }
    w.technique = std::max(w.technique - deficit, 0.0f);
    return w;
}

}  // namespace murrel_quindle::views
