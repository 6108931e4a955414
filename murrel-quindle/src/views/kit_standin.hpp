/*
 * Gathers toolkit and kit names in one namespace, so code can spell its widgets through a single
 * include, and declares the mixer strip and two paint helpers. A caller fills a MixerStripSpec,
 * passes it to mixer_strip on each frame and acts on the returned flags.
 */
#pragma once

// The kit widgets the views use, by their kit names. Surfaces that have not reached main yet
// (mixer strip, soft glow, edge highlight) have
// minimal private stand-ins here with the kit's names, so switching is a matter of this header.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/icon_button.hpp"
#include "zelo-kit/components/segmented_control.hpp"
#include "zelo-kit/components/split_pane.hpp"
#include "zelo-kit/components/plates.hpp"
#include "zelo-kit/components/surfaces.hpp"
#include "zelo-kit/components/toolbar.hpp"
#include "zelo-kit/components/window_chrome.hpp"
#include "zelo-kit/components/tooltip.hpp"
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

using zelo_kit::components::attach_hover_tooltip;
using zelo_kit::components::button;
using zelo_kit::components::ButtonKind;
using zelo_kit::components::ButtonOptions;
using zelo_kit::components::icon_button;
using zelo_kit::components::IconButtonOptions;
using zelo_kit::components::IconButtonSize;
using zelo_kit::components::no_tone;
using zelo_kit::components::PaneContent;
using zelo_kit::components::PrimarySide;
using zelo_kit::components::Segment;
using zelo_kit::components::SegmentedOptions;
using zelo_kit::components::segmented_control_widget;
using zelo_kit::components::show_split_pane;
using zelo_kit::components::SplitPaneConfig;
using zelo_kit::components::toolbar_divider;
using zelo_kit::components::paint_display_plate;
using zelo_kit::components::paint_slider_thumb;
using zelo_kit::components::ProgressBarOptions;
using zelo_kit::components::show_progress_bar;
using zelo_kit::components::status_tag;
using zelo_kit::components::window_control_labels;
using zelo_kit::components::window_controls;
using zelo_kit::components::window_drag_area;
using zelo_kit::components::WindowControlLabels;

struct MixerStripSpec {
    std::optional<Color32> accent;
    std::optional<std::pair<std::string, bool>> badge;  // text, highlighted
    // Combined with the parent's id, so strips under the same parent need different values or
    // their buttons and faders would share ids.
    std::uint64_t id = 0;
    std::string label;
    // Not owned. It must point to a live float during the call, which both reads it and writes the
    // new gain into it.
    float* gain = nullptr;
    std::optional<std::string> solo_tip, mute_tip;
    // When set, solo and mute are not shown at all, whatever their values.
    std::optional<std::string> reset_label;
    // reset_gain is applied on a double click and also stands in when the current gain is not
    // finite.
    float gain_min = 0, gain_max = 2, reset_gain = 1;
    // Meter level, clamped to 0..1 when drawn.
    float level = 0;
    float width = 84, height = 200;
    // compact hides the icon and shrinks the label and buttons; it does not change the width or
    // height.
    bool enabled = true, compact = false;
    std::uint8_t solo = 0, mute = 0;  // 0 off, 1 on, 2 no such button
    Icon icon = Icon::None;
};
// Flags for this one call. solo, mute and reset mean that the button was clicked, not the new
// state: mixer_strip leaves the spec's solo and mute untouched, so the caller has to toggle them.
struct MixerStripResult {
    bool gain_changed = false, drag_started = false, released = false, solo = false, mute = false, reset = false;
};
MixerStripResult mixer_strip(Ui& ui, MixerStripSpec& spec);

void paint_soft_glow(const ui_toolkit::Painter& p, ui_toolkit::Vec2 centre, float radius, Color32 colour, float intensity);
void paint_edge_highlight(const ui_toolkit::Painter& p, Rect rect, Color32 colour, float strength);
}  // namespace murrel_quindle::views::kit
