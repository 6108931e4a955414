#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/timeline/chord_labels.hpp"
#include "ui-toolkit/layout.hpp"

// The header strip: one dark status plate with the active note or chord, key and tempo,
// timecode and loop, and the stereo meters. Read-only: it pushes nothing and keeps nothing.
namespace murrel_quindle::views {

using ui_toolkit::Color32;
using ui_toolkit::Rect;

struct StatusDisplayOptions {
    std::optional<float> fixed_width;
    std::optional<Color32> secondary_glow;
    float height = 72;
    float corner_radius = 8;
    float padding_x = 14, padding_y = 7;
    Color32 accent{};
    float brightness = 0.18f;
    std::uint8_t glow = 1, grid = 1, grid_rows = 3, grid_columns = 12, glow_paint = 1, edge_highlight = 1;
};

struct StatusDisplayModel {
    const FrameView* view = nullptr;
    std::optional<murrel_quindle_engine::domain::note::BassNote> active_note;
    std::optional<ChordLabel> current_chord, next_chord;
    std::uint64_t position = 0;
    Color32 accent{};
    std::string key_label;
    bool tempo_valid = false;
    float bpm = 0;
    std::string timecode, end_text;
    std::int32_t bar = 1;  // 0 and below in the lead-in before the grid origin
    std::uint32_t beat = 1, sixteenth = 1;
    bool has_content = false;
};

// The strip's options for an area of that available height (compact below 680).
StatusDisplayOptions header_strip_options(float available_height, Color32 accent, float brightness);
// What one frame shows; the accent is the palette's while playing, else the idle teal.
StatusDisplayModel build_status_model(const FrameView& view, Color32 palette_accent);
// The plate's brightness for a playing state and the meter levels.
float status_brightness(bool playing, const std::array<float, 7>& levels);

// "E A D G", "D A D G", "B E A D G".
const char* tuning_name(std::uint8_t tuning);
// The string letter under a tuning ("?" beyond its strings).
const char* tuning_string_letter(std::uint8_t tuning, std::uint64_t string);

// Panel columns of a content area: note, harmony, timecode, output.
struct StatusPanels {
    float nx0, nx1, hx, hx1, tx, tx1, ox, ox1;
    float harmony_width;
};
StatusPanels status_panel_layout(Rect content);

// Texts of the panels, as they read.
std::string note_detail_text(const murrel_quindle_engine::domain::note::BassNote& note, std::uint8_t tuning);
std::string chord_row_text(const StatusDisplayModel& model, Locale locale);
float chord_progress(const ChordLabel& chord, std::uint64_t position);
std::string pitch_shift_text(float pitch_shift, std::uint8_t tuning);  // "+2 st · E A D G" or the tuning alone
struct TempoTexts {
    std::string big, small;
    bool accent = false;
};
TempoTexts tempo_texts(bool valid, float bpm, double speed);
struct StatusRow {
    std::string text;
    Color32 colour;
};
StatusRow timecode_status_row(const StatusDisplayModel& model, Locale locale);
// A meter segment's colour for body and peak levels.
Color32 meter_segment_color(int index, float body, float peak);
std::string peak_readout(const std::array<float, 7>& levels, Locale locale);

// Paints the plate and its panels.
void status_display(const StatusDisplayOptions& options, const ui_toolkit::Painter& painter, Rect rect, bool dark,
                    const StatusDisplayModel& model);
ui_toolkit::Response status_display_frame(const StatusDisplayOptions& options, ui_toolkit::Ui& ui,
                                          const StatusDisplayModel& model);
void workbench_header(ui_toolkit::Ui& ui, const FrameView& view);

// What the note, harmony and timecode panels read, each as one line ("KEY & TEMPO: E min · …").
struct HeaderTexts {
    std::string note, harmony, timecode;
};
HeaderTexts header_texts(const StatusDisplayModel& model);
// The three panels as labels under the plate's node.
void header_access(ui_toolkit::Context& ctx, const ui_toolkit::Response& plate, const StatusDisplayModel& model);

}  // namespace murrel_quindle::views
