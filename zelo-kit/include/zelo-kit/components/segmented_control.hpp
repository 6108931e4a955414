#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/icon/icon.hpp"
#include "zelo-kit/theme/palette.hpp"

// One of a few choices side by side in a rounded group, the chosen one under a raised
// indicator that fades in; Left, Right, Home and End move the choice from the keyboard.
namespace zelo_kit::components {

struct SegmentedOptions {
    std::optional<float> width;  // the natural width when absent
    std::uint64_t id = 0;        // combined with the Ui's id
    bool keep_focus = false;     // a pointer choice keeps (true) or releases (false) keyboard focus
    theme::ControlSize size = theme::ControlSize::default_size;
    // What the choice sets, for assistive tools: the segments are reported inside a group of
    // this name (none when empty).
    std::string_view name = {};
};

struct Segment {
    std::string_view label;
    icon::Icon icon = icon::Icon::None;
    bool enabled = true;
    // The accessible name where the shown label is a short form (empty: the label).
    std::string_view name = {};
};

struct SegmentedMetrics {
    float text_size, height;
    std::uint8_t group_radius, indicator_radius;
};
SegmentedMetrics segmented_metrics(theme::ControlSize size, const theme::Palette& palette);

// The union of the group's and every segment's response, changed when the selection changed.
ui_toolkit::Response segmented_control_widget(ui_toolkit::Ui& ui, const SegmentedOptions& options, std::size_t& selected,
                                              std::span<const Segment> segments);

// Removes the first of Right, Left, Home, End (no Ctrl/Command) from the pass's input and
// gives the new position in the enabled list of n >= 1 entries.
std::optional<std::size_t> step_segment_key(ui_toolkit::Context& ctx, std::size_t position, std::size_t n);
// The one segment Tab stops on: the selected one when it is enabled, else the first enabled
// one; size_t(-1) when none is enabled.
std::size_t segment_tab_stop(std::size_t selected, std::span<const std::size_t> enabled);

ui_toolkit::Response paint_segment(ui_toolkit::Ui& ui, ui_toolkit::Rect group, ui_toolkit::Rect segment,
                                   const theme::Palette& palette, float text_size, std::uint8_t indicator_radius,
                                   std::string_view label, icon::Icon icon, bool selected, const ui_toolkit::Response& response);

float measure_text_width(ui_toolkit::Ui& ui, std::string_view text, float text_size);

// Segment i's id under the control id C: C.with("segments") → with("seg").with(i).
ui_toolkit::Id segment_widget_id(ui_toolkit::Id control, std::size_t index);

}  // namespace zelo_kit::components
