#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/theme/palette.hpp"

// A mixer channel strip: colour bar, icon, name, value, a vertical fader with its default
// mark, a 12-segment meter beside it and solo/mute buttons (or one toggle); and the glow and
// hairline painters of the header display.
namespace zelo_kit::components {

using ui_toolkit::Color32;
using ui_toolkit::Painter;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

struct MixerStripOptions {
    std::optional<Color32> colour;  // none: the palette's accent
    std::string toggle_label;
    std::optional<bool> toggle;     // some: one toggle instead of solo and mute
    std::uint64_t id = 0;
    std::string name;
    float* value = nullptr;         // the caller's fader value, written when the user changes it
    std::optional<std::string> solo_tooltip;
    std::optional<std::string> mute_tooltip;
    std::optional<std::string> toggle_tooltip;
    // What assistive tools call the solo and mute buttons ("Solo Bass"); none: the tooltip.
    std::optional<std::string> solo_name;
    std::optional<std::string> mute_name;
    // What they call the fader ("Bass Gain") and the one toggle ("Reset Master Gain"); none:
    // the strip's name and the toggle's label.
    std::optional<std::string> fader_name;
    std::optional<std::string> toggle_name;
    bool toggle_latches = true;     // the one toggle stays on (false: a plain button, a reset)
    float min = 0;
    float max = 1;
    float default_value = 1;
    float level = 0;                // meter level 0..1, shown as given
    float width = 72;
    float height = 300;
    bool enabled = true;
    bool compact = false;
    std::optional<bool> solo;
    std::optional<bool> mute;
    std::uint8_t icon = 230;
    // A small tag under the fader ("0 dB"), lit in the colour; an empty text keeps the row
    // without a tag, so the faders of strips beside a badged one line up.
    std::optional<std::string> badge;
    bool badge_lit = false;
};

struct MixerStripResult {
    bool value_changed = false;
    bool drag_started = false;
    bool drag_released = false;
    bool solo_clicked = false;
    bool mute_clicked = false;
    bool toggle_clicked = false;
};

struct StripMetrics {
    float margin_x, margin_y, header_spacing, bar_space, icon, name_size, button_gap, row_height;
};
StripMetrics strip_metrics(bool compact);
// max, or min + 0.0001 when max is below that or not a number.
float effective_strip_max(float min, float max);
// The fader value at a pointer y over the fader rect, rounded to 0.01 and clamped.
float fader_value_at(float y, Rect fader, float min, float max);
// The value text: value x 100 with no decimals (ties to even) and "%".
std::string strip_value_text(float value);

MixerStripResult mixer_strip(Ui& ui, const MixerStripOptions& options);
void strip_fader(const MixerStripOptions& options, Ui& ui, const Response& fader, Rect rect, float min, float max, float fader_height,
                 MixerStripResult& result);
// The fader's accessibility node (a slider in percent) and a value an assistive client set.
void strip_fader_access(const MixerStripOptions& options, Ui& ui, const Response& fader, float max, MixerStripResult& result);

// The meter: 12 segments, 0 at the bottom; lit when active and level >= (i + 0.5) / 12; the
// two above 0.85 light in danger.
inline constexpr int meter_segments = 12;
float meter_threshold(int segment);
bool meter_segment_lit(int segment, float level, bool active);
Rect meter_segment_rect(Rect fader, int segment);
void paint_strip_fader(const Painter& painter, Rect rect, float value, float min, float max, float default_value, float level,
                       Color32 colour, bool active, const theme::Palette& palette);

// The badge row under the fader: its height and the pill's rectangle centred in it.
float strip_badge_height(bool compact);
Rect strip_badge_rect(Rect row, float text_width, bool compact);
void paint_strip_badge(const Painter& painter, Rect row, std::string_view text, bool lit, bool compact, Color32 colour,
                       const theme::Palette& palette);

// The label colour on a lit button: white on dark colours (luma of the bytes below 142).
Color32 strip_toggle_label_color(Color32 on_colour);
Response strip_toggle_button(Ui& ui, std::string_view label, bool on, Color32 colour, float width, float height,
                             const theme::Palette& palette, bool latching = true);
// Keys on a focused fader: arrows step 1 % of the gain, Page Up/Down 10 %, Home and End the
// ends of the range; none when no such key was pressed. The keys are taken from the input.
std::optional<float> strip_fader_keys(ui_toolkit::Context& ctx, float current, float min, float max);

// A button drawn disabled without disabling what follows it in the Ui.
Response enabled_button(Ui& ui, bool enabled, const ButtonOptions& options);

// A radial glow as one mesh of 57 vertices (84 triangles); nothing for radius <= 1 or
// intensity <= 0.002.
void paint_soft_glow(const Painter& painter, Vec2 centre, float radius, Color32 colour, float intensity);
// A hairline along the top of the rect, brightest in the middle; nothing when the rect is too
// narrow for its fades.
void paint_edge_highlight(const Painter& painter, Rect rect, Color32 colour, float intensity);

}  // namespace zelo_kit::components
