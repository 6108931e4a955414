#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "ui-toolkit/response.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/palette.hpp"

// The kit's push button, the chip (a pill-shaped filter or tag with an optional remove
// control) and the painter of the select control's closed body.
namespace zelo_kit::components {

using icon::Icon;
using theme::ControlSize;
using theme::Palette;
using theme::Tone;
using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Ui;

// A Tone byte meaning "no dot".
inline constexpr Tone no_tone = static_cast<Tone>(5);

// Colour scheme of a button; also the surface kind handed to paint_control_surface.
enum class ButtonKind : std::uint8_t { primary = 0, secondary = 1, ghost = 2, danger_soft = 3, danger = 4 };

struct ButtonOptions {
    std::string label;
    std::string access_name;  // what a screen reader says when the label alone is terse ("+1")
    float min_width = 0;                                  // ignored with fill_width
    std::optional<primitives::Shortcut> shortcut;         // shown after the label at 11 px
    ui_toolkit::Sense sense = ui_toolkit::Sense::clicks();
    Icon leading_icon = Icon::None;
    Icon trailing_icon = Icon::None;
    Tone badge_dot = no_tone;
    ButtonKind kind = ButtonKind::secondary;
    ControlSize size = ControlSize::default_size;
    bool selected = false;   // latched look of secondary and ghost buttons
    bool fill_width = false; // the whole available width
};

// One row of the size table, after the default size is resolved by density.
struct ButtonMetrics {
    float height;
    float padding;
    float text_size;
    float icon;
    std::uint8_t radius;
};
ButtonMetrics button_metrics(ControlSize size, const Palette& palette);

struct ButtonColors {
    Color32 fill, hover_fill, text;
    std::optional<Color32> outline;  // no kind has one today
};
ButtonColors button_colors(const Palette& palette, ButtonKind kind, bool selected);

// The slots of the button's content and the width it asks for.
struct ButtonContentLayout {
    float dot_slot = 0, leading_slot = 0, label_width = 0, shortcut_slot = 0, trailing_slot = 0;
    float content_width = 0;
    float left_padding = 0, right_padding = 0;
    float width = 0;
};
// label_width and shortcut_width are measured by the caller; available is the Ui's width.
ButtonContentLayout layout_button_content(const ButtonOptions& options, const ButtonMetrics& metrics, float label_width,
                                          float shortcut_width, float available);

struct ButtonContent {
    primitives::GalleyRef label;
    primitives::GalleyRef shortcut;  // null without a shortcut
    Color32 label_color;
};
void paint_button_content(const ui_toolkit::Painter& painter, const Palette& palette, Rect rect, const ButtonOptions& options,
                          const ButtonMetrics& metrics, const ButtonContentLayout& layout, const ButtonContent& content);

// The response of the button's rectangle; clicks are read from it.
Response button(Ui& ui, const ButtonOptions& options);
// The same under a fixed id, for a button whose focus must stay with it whatever is drawn
// before it (a dialog's footer); the plain form takes the Ui's next id.
Response button(Ui& ui, const ButtonOptions& options, ui_toolkit::Id id);
// The width button() would take in this Ui, measured without drawing.
float button_width(Ui& ui, const ButtonOptions& options);

struct ChipOptions {
    std::optional<Color32> swatch;  // a 3.2 px dot before the label
    std::string label;
    std::string removal_text;       // hover text and accessibility label of the remove control
    bool selected = false;
    bool removable = false;
    bool inert = false;             // hover only: no click, no hover animation, no focus ring
    ControlSize size = ControlSize::default_size;
    Icon leading_icon = Icon::None;
};
struct ChipResponse {
    Response response;
    bool removed = false;  // the remove control was activated in this frame
};
ChipResponse chip(Ui& ui, const ChipOptions& options);
ChipResponse chip(Ui& ui, const ChipOptions& options, ui_toolkit::Id id);  // as button with an id

// Paints the closed select; the select owns the interaction.
void paint_select_field(Ui& ui, Rect rect, ui_toolkit::Id id, const Palette& palette, std::uint8_t radius, float text_size,
                        bool open, bool hovered, bool focused, bool has_value, Icon leading_icon, std::string_view text);

}  // namespace zelo_kit::components
