#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui-toolkit/layout.hpp"
#include "zelo-kit/theme/palette.hpp"

// A region divided into a primary and a secondary pane along one axis, with an 8-point
// divider the user drags to resize the primary pane and double-clicks to restore it.
namespace zelo_kit::components {

enum class PrimarySide : std::uint8_t { left = 0, right = 1, top = 2, bottom = 3 };

struct SplitPaneConfig {
    std::uint64_t id = 0;        // combined with the Ui's id: the pane id
    float preferred = 240;       // used for a stored size that is not finite; restored by a double-click
    float min_primary = 0;
    float min_secondary = 0;
    PrimarySide side = PrimarySide::left;
    std::string label;           // the divider's name for assistive tools ("Mixer width")
    // The panes' names: a screen reader hears the divider's place as their shares in the
    // window's language ("Timeline 56% · Piano roll 44%"), and sets it in percent of the primary.
    std::string primary_name, secondary_name;
    std::uint8_t language = 0;
};

// The shares the divider gives its panes as a screen reader hears them, in screen order.
std::string split_share_text(const SplitPaneConfig& config, float size, float space);

using PaneContent = std::function<void(ui_toolkit::Ui&)>;

// Lays out and runs both contents; the stored size (the caller's) follows a drag.
void show_split_pane(ui_toolkit::Ui& ui, const SplitPaneConfig& config, float& stored, const PaneContent& primary,
                     const PaneContent& secondary);

// Arrows along the divider's axis move a focused divider by this many points; Home and End
// give the primary pane its least and largest size.
inline constexpr float split_key_step = 16;
// The size keys of this frame give a focused divider (taken from the input), none without.
std::optional<float> split_divider_keys(ui_toolkit::Context& ctx, const ui_toolkit::Response& divider, PrimarySide side,
                                        float size, float min, float max);

// The size to use this frame.
float drag_split_divider(const SplitPaneConfig& config, ui_toolkit::Ui& ui, const ui_toolkit::Response& divider, float& stored,
                         float current, float min, float max);

void paint_split_divider(const SplitPaneConfig& config, ui_toolkit::Ui& ui, const ui_toolkit::Response& divider,
                         ui_toolkit::Rect rect, const theme::Palette& palette);

struct SplitRange {
    float min, max;
};
// The primary size range for a content extent (axis extent less the divider).
SplitRange split_range(float content_extent, float min_primary, float min_secondary);

}  // namespace zelo_kit::components
