#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "murrel-quindle/views/frame.hpp"
#include "ui-toolkit/layout.hpp"

// The inspector strip above the timeline: the session summary with no selection, the editor
// of one selected note, or the batch tools for several. Every edit is an action.
namespace murrel_quindle::views {

using murrel_quindle_engine::domain::note::BassNote;

// The note the strip edits: exactly one selected id that a note carries.
const BassNote* inspected_note(const FrameView& view);
// "E1" when compact, else "E1 · 41.2 Hz".
std::string inspector_note_label(std::int32_t pitch, bool compact);
bool inspector_compact(float available_width);  // below 1140

// What the single-note row shows and pushes, apart from the drawing.
std::size_t inspector_string_segment(std::uint64_t string, std::uint8_t tuning);
std::size_t inspector_technique_segment(std::uint8_t technique);
double inspector_duration_value(const BassNote& note);
std::uint8_t fret_from_value(double value);        // clamp(round, 0, 24)
std::uint64_t duration_from_value(double value);   // max(round, 25)
std::uint8_t velocity_from_value(double value);    // clamp(round, 1, 127)
bool has_alternative_string(std::uint8_t tuning, std::int32_t pitch);
// The summary shows the legend above 420 and the hint above 660 of available width.
struct SummaryParts {
    bool legend = false, hint = false;
};
SummaryParts summary_parts(float available_width);
// The summary's model line from the start-up check: "Local AI Stack · ONNX Ready" when the
// Basic Pitch model and the runtime a transcription needs were found, else "… · Models Missing".
struct AiStackTag {
    std::string text;
    bool ready = false;
};
AiStackTag ai_stack_tag(const state::AiReadiness& readiness, Locale locale);

// Widths of the single-note row's steppers and technique picker. When the room left after the
// string picker is short of what they want plus `fixed` (captions, gaps, the action buttons),
// the steppers give up width first, each down to the least a stepper has, then the picker,
// whose labels are then elided and shown whole on hover.
struct NoteStripWidths {
    float fret = 88, duration = 112, velocity = 88, technique = 0;
};
NoteStripWidths fit_note_strip(float room, float fixed, NoteStripWidths wanted);

void inspector_panel(ui_toolkit::Ui& ui, const FrameView& view, ActionList& actions);
// "NOTE INSPECTOR: E1 · String A · Fret 0 · Bar 3 · 00:04.250": the inspected note for assistive tools.
std::string inspector_note_summary(const FrameView& view, const BassNote& note);
// The timeline pane: the inspector strip, a rule and the timeline canvas, at least 380 x 150.
void reserve_min_content_area(ui_toolkit::Ui& ui, const FrameView& view, ViewBlock& block, ActionList& actions);

}  // namespace murrel_quindle::views
