#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui-toolkit/geometry.hpp"

// The arithmetic of the window's split panes and of the workbench that stacks them. Pure, so
// every size class can be checked without a window.
namespace murrel_quindle::views {

using ui_toolkit::Rect;

enum class SplitSide : std::uint8_t { left = 0, right = 1, top = 2, bottom = 3 };

struct SplitPaneConfig {
    std::string id;
    float preferred = 0;      // used for a non-finite size and by the divider's double click
    float min_primary = 0;
    float min_secondary = 0;
    SplitSide side = SplitSide::left;
};

inline constexpr float split_divider_thickness = 8;

struct SplitBounds {
    float lower = 0;
    float upper = 0;
};

// Bounds of the primary size in `space` (the extent less the divider); when the minimums do
// not fit, both panes shrink in proportion to them.
SplitBounds split_bounds(float space, float min_primary, float min_secondary);
// The caller's size when finite, else the preferred one, held within the bounds.
float split_clamped_size(float current, float preferred, SplitBounds bounds);

struct SplitRects {
    Rect primary{};
    Rect divider{};
    Rect secondary{};
    float extent = 0;     // along the split axis
    float thickness = 0;  // of the divider
    float space = 0;      // extent - thickness
};
// Extent and divider thickness of a split rectangle for the side.
SplitRects split_measure(Rect area, SplitSide side);
// The three rectangles with the primary pane `size` long at its side.
SplitRects split_rects(Rect area, SplitSide side, float size);

// The workbench's vertical split between timeline and bottom dock.
struct WorkbenchSplit {
    float pane_space = 0;  // T: max(H, 320) - 8
    float min_top = 0;
    float min_bottom = 0;
    float max_top = 0;
    float size = 0;        // the timeline's size from the stored ratio
    SplitPaneConfig config;
};
inline constexpr float min_split_ratio = 0.32f;
inline constexpr float max_split_ratio = 0.74f;
inline constexpr float initial_split_ratio = 0.56f;
inline constexpr float initial_mixer_width = 384;

WorkbenchSplit workbench_split(float available_height, float ratio);
// The ratio that persists after the split ran: the timeline's share, clamped again.
float workbench_split_ratio(float size_after, float pane_space);

// The bottom dock: the piano roll alone below 680, else the roll beside the mixer.
std::optional<SplitPaneConfig> dock_split_config(float available_width);

// Every region of the workbench in a body rectangle (the central panel less its margins):
// the header strip, the deck, the timeline over its divider and the bottom dock, which holds
// the piano roll and, from 680 wide, the mixer at its right.
inline constexpr float deck_height = 38;
struct WorkbenchRegions {
    Rect header{}, deck{}, timeline{}, timeline_divider{}, dock{}, roll{};
    std::optional<Rect> mixer, dock_divider;
};
WorkbenchRegions workbench_regions(Rect body, float ratio, float mixer_width);

// The title-bar row: the caption and menu bar keep clear of the window-control group.
inline constexpr float title_bar_height = 44;
inline constexpr float title_control_height = 26;
inline constexpr float window_controls_width = 55;
struct TitleRowLayout {
    float free = 0;
    Rect row{};
    Rect caption{};
};
TitleRowLayout title_row_layout(ui_toolkit::Vec2 cursor, float available_width, float item_spacing);
// The menu bar's rectangle once the caption reported the width it used.
Rect title_menu_rect(const TitleRowLayout& row, float caption_used, float item_spacing);

}  // namespace murrel_quindle::views
