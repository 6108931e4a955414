#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/theme/palette.hpp"

// The kit's display surfaces: progress bar, settings section header, list rows, icon tile,
// tag, separator, and the width helpers of labels and fields.
namespace zelo_kit::components {

using ui_toolkit::Color32;
using ui_toolkit::Id;
using ui_toolkit::Response;
using ui_toolkit::Ui;

struct ProgressBarOptions {
    std::optional<std::string> title;
    // The name a screen reader gives the bar when its caption is drawn by the caller (no title).
    std::optional<std::string> access_label;
    std::optional<std::string> value_text;
    Id id{};
    float fraction = 0;
    float height = 6;
    theme::Tone tone = theme::Tone::accent;
    bool busy = false;
    bool show_percent = false;
};
// The update client's bar: id from the text, fraction clamped (non-finite gives 0), 6 tall.
ProgressBarOptions simple_progress_options(std::string_view text, float fraction);
// The bar's fill colour: text_muted for neutral, else the tone's own token.
Color32 progress_tone_color(const theme::Palette& p, theme::Tone tone);

struct ProgressSegment {
    float start = 0, end = 0;
};
// Busy: a 0.3 segment moving with the phase (still at 0.35..0.65 when not running);
// otherwise 0..fill.
ProgressSegment progress_segment(bool busy, bool running, float phase, float shown_fill);
Response show_progress_bar(Ui& ui, const ProgressBarOptions& options);

struct SettingsSectionOptions {
    std::optional<std::string> eyebrow;
    std::optional<std::string> description;
    std::string title;
    std::uint8_t icon = 230;
    bool divider = false;
    bool large = false;
};
Response settings_section(Ui& ui, const SettingsSectionOptions& options, const std::function<void(Ui&)>& trailing = {});

// Height of a list row: wrapped title (13 px) and description (11 px, + 2), at least 24
// with an icon.
float row_text_width(float width, std::uint8_t icon);
float row_text_block(Ui& ui, const theme::Palette& palette, std::uint8_t icon, std::string_view title,
                     std::string_view description, float width);
Response list_row(Ui& ui, const theme::Palette& palette, std::uint8_t icon, std::string_view title, std::string_view description,
                  float width);

struct ToneTileColors {
    Color32 fill, stroke, glyph;
};
ToneTileColors tone_icon_colors(const theme::Palette& p, theme::Tone tone);
// A 34 x 34 tile with the icon in the tone's colours.
void tone_icon(Ui& ui, const theme::Palette& palette, std::uint8_t icon, theme::Tone tone);

// A small tinted text tag (text width + 14 by text height + 6).
Response status_tag(Ui& ui, std::string_view text, theme::Tone tone);
Color32 status_tag_fill(const theme::Palette& p, theme::Tone tone);

void separator_line(Ui& ui);

// 14 x n + (n - 1) of padding and gaps around the labels' widths in the button font.
float label_text_width(Ui& ui, std::span<const std::string> texts);
float sum_text_widths(const ui_toolkit::Painter& painter, std::span<const std::string> texts, const ui_toolkit::text::FontId& font,
                      float start);
// The width of a field that may fill its row, given the available width.
float resolve_control_width_in(float available, float preferred, float minimum);
float resolve_control_width(const Ui& ui, float preferred, float minimum);

}  // namespace zelo_kit::components
