/*
 * Computes the rectangles of the workbench and its title row from sizes alone, without drawing or
 * keeping state. A split goes through three steps: split_measure finds the space left beside the
 * divider, split_clamped_size fits the wanted size into the bounds, and split_rects places the
 * panes. The size belongs to the primary pane, which sits on the side named by SplitSide.
 * workbench_regions runs this chain once for timeline over dock and, when the dock is wide enough,
 * again for roll beside mixer.
 */
#include "murrel-quindle/views/workbench/split_layout.hpp"

#include <algorithm>
#include <cmath>

#include "zelo-kit/components/split_pane.hpp"

namespace murrel_quindle::views {

SplitBounds split_bounds(float space, float min_primary, float min_secondary) {
    const auto r = zelo_kit::components::split_range(space, min_primary, min_secondary);
    return {r.min, r.max};
}

float split_clamped_size(float current, float preferred, SplitBounds bounds) {
    const float wanted = std::isfinite(current) ? current : preferred;
    // The upper bound is applied last, so it wins if the bounds cross; std::clamp would be
    // undefined in that case.
    return std::min(bounds.upper, std::max(bounds.lower, wanted));
}

namespace {
bool horizontal(SplitSide side) { return side == SplitSide::left || side == SplitSide::right; }
}  // namespace

SplitRects split_measure(Rect area, SplitSide side) {
    SplitRects out;
    const float w = std::max(area.width(), 0.0f);
    const float h = std::max(area.height(), 0.0f);
    out.extent = horizontal(side) ? w : h;
    // In an area thinner than the divider the divider shrinks to fit, so the space does not go
    // negative.
    out.thickness = std::min(out.extent, split_divider_thickness);
    out.space = out.extent - out.thickness;
    return out;
}

// The size is used as given, so callers clamp it to the measured space first. A larger one would
// push the divider outside the area and invert the secondary pane.
SplitRects split_rects(Rect area, SplitSide side, float size) {
    SplitRects out = split_measure(area, side);
    // A reversed area collapses to zero size at its min corner, matching the extents from
    // split_measure.
    area.max.x = area.min.x + std::max(area.width(), 0.0f);
    area.max.y = area.min.y + std::max(area.height(), 0.0f);
    const float t = out.thickness;
    switch (side) {
        case SplitSide::left:
            out.primary = {area.min, {area.min.x + size, area.max.y}};
            out.divider = {{area.min.x + size, area.min.y}, {area.min.x + size + t, area.max.y}};
            out.secondary = {{area.min.x + size + t, area.min.y}, area.max};
            break;
        case SplitSide::right:
            // Right and bottom panes are measured back from the far edge, so the primary keeps its
            // size there while the secondary takes up a change in the area.
            out.primary = {{area.max.x - size, area.min.y}, area.max};
            out.divider = {{area.max.x - size - t, area.min.y}, {area.max.x - size, area.max.y}};
            out.secondary = {area.min, {area.max.x - size - t, area.max.y}};
            break;
        case SplitSide::top:
            out.primary = {area.min, {area.max.x, area.min.y + size}};
            out.divider = {{area.min.x, area.min.y + size}, {area.max.x, area.min.y + size + t}};
            out.secondary = {{area.min.x, area.min.y + size + t}, area.max};
            break;
        case SplitSide::bottom:
            out.primary = {{area.min.x, area.max.y - size}, area.max};
            out.divider = {{area.min.x, area.max.y - size - t}, {area.max.x, area.max.y - size}};
            out.secondary = {area.min, {area.max.x, area.max.y - size - t}};
            break;
    }
    return out;
}

WorkbenchSplit workbench_split(float available_height, float ratio) {
    WorkbenchSplit out;
    const float t = std::max(available_height, 320.0f) - 8.0f;
    out.pane_space = t;
    // Each minimum is a fixed height or 48 percent of the space, whichever is smaller, so together
    // they take at most 96 percent and both panes fit. With 808 available the space is 800, the
    // minimums are 172 and 212, and the top can grow to 588.
    out.min_top = std::min(0.48f * t, 172.0f);
    out.min_bottom = std::min(0.48f * t, 212.0f);
    out.max_top = std::max(t - out.min_bottom, out.min_top);
    const float r = std::isfinite(ratio) ? std::clamp(ratio, min_split_ratio, max_split_ratio) : initial_split_ratio;
    out.size = std::min(out.max_top, std::max(out.min_top, r * t));
    const float preferred = 0.56f * t;
    // The preferred size is a fixed 56 percent and ignores the ratio; only out.size follows the
    // ratio. The minimums here are at least 40, and an unusable preferred size falls back to 240.
    out.config = SplitPaneConfig{"mq-timeline-bottom-split", std::isfinite(preferred) ? std::max(preferred, 48.0f) : 240.0f,
                                 std::max(out.min_top, 40.0f), std::max(out.min_bottom, 40.0f), SplitSide::top};
    return out;
}

float workbench_split_ratio(float size_after, float pane_space) {
    // Reverses the r * t step of workbench_split, so pass the pane_space it returned. A zero,
    // negative or NaN space gives the initial ratio.
    const float r = pane_space > 0 ? size_after / pane_space : initial_split_ratio;
    return std::isfinite(r) ? std::clamp(r, min_split_ratio, max_split_ratio) : initial_split_ratio;
}

std::optional<SplitPaneConfig> dock_split_config(float available_width) {
    // Written as a negation so that a NaN width also means no split.
    if (!(available_width >= 680.0f)) return std::nullopt;
    // The primary pane is on the right, so 330 is the mixer's minimum width and 360 the roll's.
    return SplitPaneConfig{"mq-roll-mixer-split", available_width < 1140.0f ? 338.0f : 384.0f, 330.0f, 360.0f,
                           SplitSide::right};
}

TitleRowLayout title_row_layout(ui_toolkit::Vec2 cursor, float available_width, float item_spacing) {
    TitleRowLayout out;
    out.free = std::max(available_width - window_controls_width - item_spacing, 0.0f);
    out.row = {cursor, {cursor.x + out.free, cursor.y + title_control_height}};
    // The caption band reaches 9 above the cursor and is 44 high, independent of the row's own
    // height.
    out.caption = {{cursor.x, cursor.y - 9.0f}, {cursor.x + out.free, cursor.y + 35.0f}};
    return out;
}

Rect title_menu_rect(const TitleRowLayout& row, float caption_used, float item_spacing) {
    // An unusable caption width counts as a full row, which leaves the menu a width of zero.
    const float used = std::isfinite(caption_used) ? std::min(caption_used, row.free) : row.free;
    const float gap = used > 0 ? item_spacing : 0.0f;
    const float x = row.row.min.x;
    // The min stops the left edge from passing the right one. With 500 free, 200 used and a
    // spacing of 8, the menu runs from 208 to 500.
    return {{std::min(x + used + gap, x + row.free), row.caption.min.y}, {x + row.free, row.caption.max.y}};
}

WorkbenchRegions workbench_regions(Rect body, float ratio, float mixer_width) {
    WorkbenchRegions out;
    const float header_h = body.height() < 680 ? 66.0f : 72.0f;
    out.header = {body.min, {body.max.x, body.min.y + header_h}};
    out.deck = {{body.min.x, out.header.max.y + 8}, {body.max.x, out.header.max.y + 8 + deck_height}};
    const Rect split{{body.min.x, out.deck.max.y + 8}, body.max};
    const WorkbenchSplit ws = workbench_split(split.height(), ratio);
    const auto m = split_measure(split, SplitSide::top);
    const auto b = split_bounds(m.space, ws.config.min_primary, ws.config.min_secondary);
    // The bounds come from the config, whose minimums may be larger than those that shaped
    // ws.size, so the size is clamped again.
    const auto rows = split_rects(split, SplitSide::top, split_clamped_size(ws.size, ws.config.preferred, b));
    out.timeline = rows.primary;
    out.timeline_divider = rows.divider;
    out.dock = rows.secondary;
    // The roll starts out as the whole dock. In a dock narrower than 680 it stays that way, and
    // the mixer and its divider keep their default rectangles.
    out.roll = rows.secondary;
    if (const auto dock = dock_split_config(rows.secondary.width())) {
        const auto dm = split_measure(rows.secondary, SplitSide::right);
        const auto db = split_bounds(dm.space, dock->min_primary, dock->min_secondary);
        // A mixer width that is not finite selects the preferred width for the current dock size.
        const auto cols = split_rects(rows.secondary, SplitSide::right, split_clamped_size(mixer_width, dock->preferred, db));
        out.mixer = cols.primary;
        out.dock_divider = cols.divider;
        out.roll = cols.secondary;
    }
    return out;
}

}  // namespace murrel_quindle::views
