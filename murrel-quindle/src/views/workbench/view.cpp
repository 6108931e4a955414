/*
 * Lays out the main window: a custom title bar, and a panel that stacks the header strip, the deck
 * and a split between the timeline and the dock. show_workbench_panel paints the background and
 * hands a padded area to workbench_body, which gives each region its own clipped child Ui. What
 * the user does is collected in the ActionList, while divider positions are kept in the ViewBlock.
 * The panes are drawn from the same FrameView.
 */
#include "murrel-quindle/views/workbench/view.hpp"

#include <algorithm>
#include <cmath>

#include "murrel-quindle/views/deck/bar.hpp"
#include "murrel-quindle/views/deck/mixer.hpp"
#include "murrel-quindle/views/dock/inspector.hpp"
#include "murrel-quindle/views/dock/pianoroll.hpp"
#include "murrel-quindle/views/workbench/header.hpp"
#include "murrel-quindle/views/workbench/split_layout.hpp"
#include "zelo-kit/components/plates.hpp"
#include "zelo-kit/components/split_pane.hpp"
#include "zelo-kit/components/window_chrome.hpp"
#include "zelo-kit/menu/behavior_bar.hpp"
#include "zelo-kit/menu/behavior_menu.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

namespace zc = zelo_kit::components;

using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Response;
using ui_toolkit::Rounding;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

bool viewport_focused(const ui_toolkit::Context& ctx) { return ctx.viewport().focused; }
// The maximized state is optional; while it is unknown the window counts as not maximized.
bool is_viewport_maximized(const ui_toolkit::Context& ctx) { return ctx.viewport().maximized.value_or(false); }

// The glyph is designed on a 22-unit square and each measure is multiplied by s, so a 44-unit
// square gives s = 2 and a corner radius of 12. The scale doesn't go below 0.5.
void paint_app_glyph(const ui_toolkit::Painter& p, Rect rect, const zelo_kit::theme::Palette& pal, bool dark) {
    const float w = rect.width(), h = rect.height();
    // std::min(w, h) would return a NaN width as it is, so the height is used alone in that case.
    const float s = std::max((std::isnan(w) ? h : std::min(w, h)) / 22.0f, 0.5f);
    const float radius = std::clamp(std::round(6 * s), 0.0f, 255.0f);
    p.rect_filled(rect, Rounding::same(radius), dark ? Color32::rgb(16, 26, 30) : Color32::rgb(228, 245, 242));
    p.rect_stroke(rect, Rounding::same(radius), {std::min(std::max(s, 1.0f), 1.5f), pal.accent.linear_multiply(0.7f)});
    const float left = rect.min.x + 4 * s, right = rect.max.x - 4 * s, top = rect.min.y + 4.5f * s,
                bottom = rect.max.y - 4.5f * s, ih = bottom - top;
    for (int i = 0; i < 4; ++i) {
        // Each line sits in the middle of its quarter of the inner height. The widths grow from 1
        // to 2.05 times s going down, and the last line has the full accent colour.
        const float y = top + (float(i) + 0.5f) * ih / 4;
        const Color32 c = i < 3 ? pal.accent_strong.linear_multiply(0.75f) : pal.accent;
        p.line({left, y}, {right, y}, {(1 + 0.35f * float(i)) * s, c});
    }
    // 0.625 of the inner height is (2 + 0.5) / 4, so the dot lies on the third line.
    p.circle({left + 0.62f * (right - left), top + 0.625f * ih}, 2.5f * s, pal.accent);
}

// The space and the click response exist even when the badge is clipped away; only the painting is
// skipped.
Response app_glyph_badge(Ui& ui) {
    Response r = ui.allocate_exact_size({22, 22}, ui_toolkit::Sense::clicks(), ui.make_id("mq-app-glyph"));
    if (ui.clip_rect().intersect(r.rect).is_positive()) {
        const auto pal = zelo_kit::theme::current_theme(ui);
        paint_app_glyph(ui.painter(), r.rect, pal, pal.dark != 0);
    }
    return r;
}

Response show_menu_bar_row(Ui& ui, const std::function<void(Ui&)>& menus) {
    const auto pal = zelo_kit::theme::current_theme(ui);
    return zelo_kit::menu::run_menu_bar(ui, zelo_kit::menu::compact_row_style_modifier(pal),
                                        zelo_kit::menu::menu_style_modifier(pal), menus);
}

// Returns whether the close control was used in this frame; closing the window is left to the
// caller. The row is filled from the left: the caption reports the width it used, the menus start
// after it, and a spacer pushes the window controls to the right. The caption callback is given
// glyph_clicked to report a click on the glyph.
bool window_title_bar(Ui& ui, const TitleBarColors& colors, const TitleBarLabels& labels, const CaptionPainter& caption,
                      bool& glyph_clicked, const MenuBarContent& menus) {
    auto& ctx = ui.ctx();
    const bool maximized = is_viewport_maximized(ctx);
    const float w = std::max(ui.available_size().x, 0.0f);
    const Rect panel = ui.allocate_space({w, title_bar_height});
    const auto painter = ui.painter();
    painter.rect_filled(panel, Rounding::same(0), colors.background);
    const Rect content{{panel.min.x + 14, panel.min.y + 9}, {panel.max.x - 12, panel.max.y - 9}};

    // The drag area under the row: the window manager moves the window from empty space.
    zc::window_drag_area(ui, content, maximized);
    const bool focused = viewport_focused(ctx);

    Ui row = ui.child(content, ui_toolkit::Layout::left_to_right(ui_toolkit::Align::center), ui_toolkit::Id::from_name("corvane-window-titlebar"));
    // Clipped to the whole bar and not to the padded content, so an item a little taller than the
    // content isn't cut off at the padding.
    row.set_clip_rect(ui.clip_rect().intersect(panel));
    const float spacing = row.spacing().x;
    const TitleRowLayout tl = title_row_layout(row.cursor(), content.width(), spacing);
    float used = 0;
    {
        Ui cap = row.child(tl.caption, ui_toolkit::Layout::left_to_right(ui_toolkit::Align::center), row.make_id("caption"));
        cap.set_clip_rect(row.clip_rect().intersect(tl.caption));
        // Without a caption painter the used width stays 0 and the menus are placed as if the
        // caption were empty.
        if (caption) used = caption(cap, glyph_clicked);
    }
    const Rect menu_rect = title_menu_rect(tl, used, spacing);
    // In a narrow window the caption can leave no room; the menus are then not run at all for this
    // frame.
    if (menus && menu_rect.width() > 0) {
        Ui bar = row.child(menu_rect, ui_toolkit::Layout::left_to_right(ui_toolkit::Align::center), row.make_id("menus"));
        bar.set_clip_rect(row.clip_rect().intersect(menu_rect));
        menus(bar);
    }
    row.allocate_space({tl.free, title_control_height});
    const bool close = zc::window_controls(row, {colors.background, colors.text, colors.weak_text, colors.accent, colors.border},
                                            maximized, focused,
                                            zc::WindowControlLabels{labels.close, labels.minimize, labels.maximize, labels.restore});
    // The red channel of the background stands for its lightness: below 128 the highlight is a
    // faint 14, otherwise a stronger 110, as a faint line would be lost on a light bar.
    zelo_kit::primitives::paint_top_highlight(painter, panel, {},
                                              colors.background.r < 128 ? Color32::premultiplied(14, 14, 14, 14)
                                                                        : Color32::premultiplied(110, 110, 110, 110));
    painter.line({panel.min.x, panel.max.y}, {panel.max.x, panel.max.y}, {1, colors.border});
    return close;
}

namespace {


void dock_pane(Ui& ui, const FrameView& view, ViewBlock& block, ActionList& actions) {
    const float w = ui.available_size().x;
    const auto cfg = dock_split_config(w);
    // When there is no split for this width, the piano roll takes the whole pane and the mixer
    // isn't run.
    if (!cfg) {
        piano_roll_panel(ui, view, block, actions);
        return;
    }
    // The mixer gets its own list so that its actions are appended after those of the piano roll,
    // whichever pane show_split_pane runs first.
    ActionList mixer_actions;
    zc::SplitPaneConfig k;
    k.id = ui_toolkit::Id::from_name(cfg->id).value();
    k.preferred = cfg->preferred;
    k.min_primary = cfg->min_primary;
    k.min_secondary = cfg->min_secondary;
    k.side = zc::PrimarySide::right;
    k.label = view_text(view.locale, "split.mixer");
    k.primary_name = view_text(view.locale, "split.mixer_pane");
    k.secondary_name = view_text(view.locale, "roll.access_name");
    k.language = static_cast<std::uint8_t>(view.language());
    zc::show_split_pane(
        ui, k, block.mixer_width, [&](Ui& pane) { mixer_panel(pane, view, mixer_actions); },
        [&](Ui& pane) { piano_roll_panel(pane, view, block, actions); });
    for (auto& a : mixer_actions) push_action(actions, std::move(a));
}

}  // namespace

// Runs the header, the deck and the split from top to bottom. The regions are computed from the
// ratio and mixer width stored before this frame, so a divider moved now affects them in the next
// one.
void workbench_body(Ui& ui, const FrameView& view, ActionList& actions, ViewBlock& block) {
    const Rect full = ui.max_rect();
    const WorkbenchRegions regions = workbench_regions(full, block.timeline_split_ratio, block.mixer_width);
    // The clip is cut to the region as well as the parent's clip, so one region can't paint over
    // its neighbour. Each salt must differ to keep the widget ids apart.
    const auto place = [&](const Rect& r, const char* salt) {
        Ui c = ui.child(r, ui_toolkit::Layout::top_down(), ui.make_id(salt));
        c.set_clip_rect(ui.clip_rect().intersect(r));
        return c;
    };
    {
        // The strip sizes itself from the height left to the whole workbench.
        Ui header = place({regions.header.min, full.max}, "mq-header");
        workbench_header(header, view);
    }
    {
        Ui deck = place(regions.deck, "mq-deck-row");
        deck_toolbar(deck, view, block, actions);
    }
    // Reaches from the top of the timeline to the bottom of the workbench, because the split pane
    // itself divides this height between the timeline and the dock.
    const Rect split_area{{full.min.x, regions.timeline.min.y}, full.max};
    const WorkbenchSplit split = workbench_split(split_area.height(), block.timeline_split_ratio);
    float size = split.size;
    zc::SplitPaneConfig k;
    k.id = ui_toolkit::Id::from_name(split.config.id).value();
    k.preferred = split.config.preferred;
    k.min_primary = split.config.min_primary;
    k.min_secondary = split.config.min_secondary;
    k.side = zc::PrimarySide::top;
    k.label = view_text(view.locale, "split.timeline");
    k.primary_name = view_text(view.locale, "timeline.access_name");
    k.secondary_name = view_text(view.locale, "roll.access_name");
    k.language = static_cast<std::uint8_t>(view.language());
    Ui rest = place(split_area, "mq-split-host");
    zc::show_split_pane(
        rest, k, size, [&](Ui& pane) { reserve_min_content_area(pane, view, block, actions); },
        [&](Ui& pane) { dock_pane(pane, view, block, actions); });
    // The split works with a size in units, but the block stores a ratio, so the division follows
    // the window when its height changes. The size is read back only after show_split_pane has had
    // the chance to change it.
    block.timeline_split_ratio = workbench_split_ratio(size, split.pane_space);
    if (view.files_hovered) {
        const auto pal = zelo_kit::theme::current_theme(ui);
        // Painted last and on the foreground layer, so the hint covers the panes while files are
        // held over the window.
        auto fg = ui.painter().with_layer({ui_toolkit::Order::foreground, ui_toolkit::Id::from_name("mq-drop-hint")});
        zc::paint_display_plate(fg, full.expand(-6), 10, pal.dark != 0, pal.accent, view_text(view.locale, "drop.hint"));
    }
}

void show_workbench_panel(Ui& ui, const FrameView& view, ActionList& actions, ViewBlock& block) {
    const auto pal = zelo_kit::theme::current_theme(ui);
    const Rect r = ui.allocate_space(ui.available_size());
    ui.painter().rect_filled(r, Rounding::same(0), pal.background);
    Ui body = ui.child({{r.min.x + 12, r.min.y + 8}, {r.max.x - 12, r.max.y - 8}}, ui_toolkit::Layout::top_down(),
                       ui.make_id("mq-workbench"));
    // The layout stops 12 units from the sides and 8 from the top and bottom, so a 1000 by 700
    // panel gives a 976 by 684 body. The clip still reaches the panel's edge.
    body.set_clip_rect(ui.clip_rect().intersect(r));
    workbench_body(body, view, actions, block);
}

}  // namespace murrel_quindle::views
