#pragma once

// Minimal private stand-ins for kit controls and surfaces that have not reached main yet,
// with the kit's own names and option records, so that switching to the kit is a matter
// of this header only.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

namespace murrel_quindle::views::kit {

using zelo_kit::icon::Icon;
using zelo_kit::theme::ControlSize;
using zelo_kit::theme::Palette;
using zelo_kit::theme::Tone;
using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Ui;

inline constexpr Tone no_tone = static_cast<Tone>(5);
enum class ButtonKind : std::uint8_t { primary = 0, secondary = 1, ghost = 2, danger_soft = 3, danger = 4 };

struct ButtonOptions {
    std::string label;
    float min_width = 0;
    ui_toolkit::Sense sense = ui_toolkit::Sense::clicks();
    Icon leading_icon = Icon::None;
    Icon trailing_icon = Icon::None;
    Tone badge_dot = no_tone;
    ButtonKind kind = ButtonKind::secondary;
    ControlSize size = ControlSize::default_size;
    bool selected = false;
};
Response button(Ui& ui, const ButtonOptions& options);

enum class IconButtonSize : std::uint8_t { default_size = 0, small = 1, medium = 2, wide = 3, large = 4 };
struct IconButtonOptions {
    std::string_view label;
    Icon icon = Icon::None;
    std::uint8_t badge = 5;
    ButtonKind kind = ButtonKind::ghost;
    IconButtonSize size = IconButtonSize::default_size;
    bool selected = false;
};
Response icon_button(Ui& ui, const IconButtonOptions& options);

struct SegmentedOptions {
    std::optional<float> width;
    std::uint64_t id = 0;
    bool keep_focus = false;
    ControlSize size = ControlSize::default_size;
};
struct Segment {
    std::string_view label;
    Icon icon = Icon::None;
    bool enabled = true;
};
Response segmented_control_widget(Ui& ui, const SegmentedOptions& options, std::size_t& selected,
                                  std::span<const Segment> segments);

Response toolbar_divider(Ui& ui);
Response status_tag(Ui& ui, std::string_view text, Tone tone);
bool attach_hover_tooltip(Ui& ui, const Response& response, std::string_view text);

// Determinate bar: a label line above a track filled to the fraction.
struct ProgressBar {
    std::uint64_t id = 0;
    std::optional<float> fraction;
    float height = 6;
    Tone tone = Tone::accent;
};
Response progress_bar_widget(Ui& ui, const ProgressBar& bar);

struct MixerStripSpec {
    std::optional<Color32> accent;
    std::optional<std::pair<std::string, bool>> badge;  // text, highlighted
    std::uint64_t id = 0;
    std::string label;
    float* gain = nullptr;
    std::optional<std::string> solo_tip, mute_tip;
    std::optional<std::string> reset_label;
    float gain_min = 0, gain_max = 2, reset_gain = 1;
    float level = 0;
    float width = 84, height = 200;
    bool enabled = true, compact = false;
    std::uint8_t solo = 0, mute = 0;  // 0 off, 1 on, 2 no such button
    Icon icon = Icon::None;
};
struct MixerStripResult {
    bool gain_changed = false, drag_started = false, released = false, solo = false, mute = false, reset = false;
};
MixerStripResult mixer_strip(Ui& ui, MixerStripSpec& spec);

enum class PrimarySide : std::uint8_t { left = 0, right = 1, top = 2, bottom = 3 };
struct SplitPaneConfig {
    std::uint64_t id = 0;
    float preferred = 240;
    float min_primary = 0;
    float min_secondary = 0;
    PrimarySide side = PrimarySide::left;
};
using PaneContent = std::function<void(Ui&)>;
void show_split_pane(Ui& ui, const SplitPaneConfig& config, float& stored, const PaneContent& primary,
                     const PaneContent& secondary);

void paint_soft_glow(const ui_toolkit::Painter& p, ui_toolkit::Vec2 centre, float radius, Color32 colour, float intensity);
void paint_edge_highlight(const ui_toolkit::Painter& p, Rect rect, Color32 colour, float strength);
void paint_display_plate(const ui_toolkit::Painter& p, Rect rect, std::uint8_t radius, bool dark, Color32 accent,
                         std::string_view caption);

struct ChromeColors {
    Color32 background, text, weak_text, accent, border;
};
struct WindowControlLabels {
    std::string close = "Close", minimize = "Minimize", maximize = "Maximize", restore = "Restore";
};
// The 55 x 26 group of minimize, maximize/restore and close; true when close was clicked.
bool window_controls(Ui& ui, const ChromeColors& colors, bool maximized, bool focused, const WindowControlLabels& labels);

}  // namespace murrel_quindle::views::kit
