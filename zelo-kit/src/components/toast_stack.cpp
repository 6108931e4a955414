/*
 * Shows a column of notification cards above the page and returns the clicks of this frame as
 * events for the caller to act on. show_toast_stack places the column with toast_column_origin,
 * draws the cards through toast_row, and stores the column's size and button ids in the context's
 * memory. The next frame needs that record twice: the height to anchor a bottom column, and the
 * ids to notice that the focus vanished with the last card. The list of toasts belongs to the
 * caller, and nothing here removes an item.
 */
#include "zelo-kit/components/toast_stack.hpp"

#include <algorithm>
#include <cmath>

#include "dialogs/detail/layout.hpp"
#include "ui-toolkit/area.hpp"
#include "ui-toolkit/context.hpp"
#include "zelo-kit/primitives/color.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/theme/theme.hpp"
#include "zelo-kit/components/button.hpp"
#include "zelo-kit/components/icon_button.hpp"

namespace zelo_kit::components {
namespace {

namespace d = dialogs::detail;
using primitives::mix_color;
using theme::Palette;
using ui_toolkit::Color32;
using ui_toolkit::Rect;
using ui_toolkit::Rounding;
using ui_toolkit::Ui;
using ui_toolkit::Vec2;

// Stored under the stack's id, so two stacks with the same id would overwrite each other's record.
struct ToastColumnRecord {
    Vec2 size{};
    std::vector<ui_toolkit::Id> buttons;  // the cards' buttons shown in the last frame
};

icon::Icon toast_icon(std::uint8_t kind) {
    switch (kind) {
        case 2: return icon::Icon(131);
        case 3: return icon::Icon(133);
        case 4: return icon::Icon(134);
        default: return icon::Icon(132);
    }
}

// Draws one card and appends its clicks to events, where i is the toast's index in this frame's
// list. Ids derive from the stack's id and t.id, so toasts shown together need distinct ids. A
// kind above 4 falls back to tone 0.
void toast_row(Ui& ui, const ToastStack& stack, const Palette& p, float TW, const ToastItem& t, std::size_t i,
               std::vector<ToastEvent>& events) {
    const bool dark = p.dark != 0;
    const Color32 T = d::tone_color(p, theme::Tone(t.kind <= 4 ? t.kind : 0));
    d::FrameLook look;
    look.fill = p.surface;
    look.stroke = {1, mix_color(p.border, T, dark ? 0.34f : 0.24f)};
    look.shadow = ui_toolkit::ShadowShape{{}, Rounding::same(11), dark ? 44.0f : 36.0f, 0, Vec2{0, dark ? 18.0f : 14.0f},
                                          Color32::from_unmultiplied(0, 0, 0, dark ? 168 : 36)};
    look.margin = {12, 10, 11, 11};
    look.rounding = Rounding::same(11);
    const ui_toolkit::Id row_id = stack.id.with(t.id);
    const Rect frame = d::frame(
        ui, look,
        [&](Ui& in) {
            // The row's texts and buttons belong to its notification.
            in.set_access_parent(row_id);
            const float content_w = TW - 24;
            // The text column decides the row's height.
            const float col_w = std::max(content_w - 26 - in.spacing().x - (t.dismissible ? 28 : 0), 48.0f);
            d::fixed_width(in, content_w, ui_toolkit::Layout::top_down(), [&](Ui& box) {
                const Vec2 origin = box.cursor();
                // Icon tile.
                const Rect tile = Rect::from_min_size(origin, {26, 26});
                const ui_toolkit::Painter painter = box.painter();
                painter.rect_filled(tile, Rounding::same(8), mix_color(p.surface, T, dark ? 0.18f : 0.11f));
                primitives::stroke_rect_inside(painter, tile, Rounding::same(8), 1, mix_color(p.border, T, dark ? 0.4f : 0.3f));
                const Vec2 c = tile.center();
                icon::paint_icon(toast_icon(t.kind), painter, Rect{{c.x - 7.25f, c.y - 7.25f}, {c.x + 7.25f, c.y + 7.25f}}, T);
                // Text column.
                Ui col = box.child(Rect{{origin.x + 26 + box.spacing().x, origin.y}, {origin.x + 26 + box.spacing().x + col_w, box.max_rect().max.y}},
                                   ui_toolkit::Layout::top_down(), row_id.with("text"));
                col.set_spacing({col.spacing().x, 3});
                // Messages name files and folders: long names break too, so no text leaves the card.
                d::breaking_text_label(col, t.message, d::strong_font(col, 12.5f), p.text, col_w);
                // An empty detail is skipped because toast_detail_lines would return one blank
                // line for it.
                if (t.detail && !t.detail->empty())
                    for (const std::string& line : toast_detail_lines(*t.detail))
                        d::breaking_text_label(col, line, d::body_font(col, 11.5f), p.text_muted, col_w);
                if (t.action_label) {
                    col.add_space(3);
                    ButtonOptions b;
                    b.label = *t.action_label;
                    b.kind = ButtonKind::secondary;
                    b.size = theme::ControlSize::small;
                    // Events start with 0 for the action and 1 for dismissing. The button ids here
                    // must match those show_toast_stack records for the focus check.
                    if (button(col, b, row_id.with("action")).clicked()) events.push_back({0, i});
                }
                // Includes the tile, so a short message cannot make the row lower than its icon.
                Rect used = col.min_rect().union_with(tile);
                if (t.dismissible) {
                    Ui right = box.child(Rect{{origin.x + content_w - 28, origin.y}, {origin.x + content_w, origin.y + 28}},
                                         ui_toolkit::Layout::top_down(), row_id.with("dismiss-col"));
                    if (close_icon_button(right, t.dismiss_label.value_or(stack.dismiss_label), row_id.with("dismiss")).clicked())
                        events.push_back({1, i});
                    used = used.union_with(right.min_rect());
                }
                // The text and dismiss columns sit in rectangles set by hand, so the row claims
                // its space here, down to the lowest of them.
                box.allocate_rect(Rect{origin, {origin.x + content_w, used.max.y}}, ui_toolkit::Sense::hover(), row_id.with("row"));
            });
        },
        TW);
    // A screen reader says the toast as it appears, as it does a desktop notification.
    ui.ctx().access_node(row_id, [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::notification;
        n.label = t.message;
        n.rect = frame;
    }, ui.access_parent());
    // Four equal premultiplied channels give white at that alpha, a light edge that is faint in
    // dark themes and stronger in light ones.
    const std::uint8_t a = dark ? 24 : 150;
    primitives::paint_focus_ring(ui.painter(), frame, primitives::CornerRadius::same(11), Color32::premultiplied(a, a, a, a));
}

}  // namespace

// Leaves 32 of the window free but does not shrink below 160 unless max_width is smaller. With a
// maximum of 360, a window of 300 gives 268 and one of 100 gives 160.
float toast_width(float window_width, float max_width) { return std::min(max_width, std::max(window_width - 32, 160.0f)); }

// Returns the column's top left corner. In an area of 1000 by 700, a column of 360 by 64 lands at
// 624, 54 for top right, 320, 596 for bottom centre and 624, 596 for bottom right.
Vec2 toast_column_origin(ToastPlacement placement, Rect C, Vec2 size, std::optional<float> edge_offset) {
    switch (placement) {
        case ToastPlacement::top_right: {
            const float off = edge_offset.value_or(54);
            return {std::max(C.min.x + 8, C.max.x - size.x - 16), C.min.y + off};
        }
        case ToastPlacement::bottom_centre: {
            const float off = edge_offset.value_or(40);
            Vec2 at{C.center().x - size.x / 2, C.max.y - off - size.y};
            at.x = std::clamp(at.x, C.min.x, std::max(C.min.x, C.max.x - size.x));
            // If the column is taller than the area, the upper bound falls back to C.min.y, which
            // keeps the clamp valid and the first card in view.
            at.y = std::clamp(at.y, C.min.y, std::max(C.min.y, C.max.y - size.y));
            return at;
        }
        case ToastPlacement::bottom_right:
        default: {
            const float off = edge_offset.value_or(40);
            Vec2 at{C.max.x - 16 - size.x, C.max.y - off - size.y};
            at.x = std::clamp(at.x, C.min.x, std::max(C.min.x, C.max.x - size.x));
            at.y = std::clamp(at.y, C.min.y, std::max(C.min.y, C.max.y - size.y));
            return at;
        }
    }
}

// Splits at line feeds and drops one carriage return before each. Blank lines are kept, and a
// trailing line feed adds an empty last line.
std::vector<std::string> toast_detail_lines(std::string_view detail) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t nl = detail.find('\n', pos);
        std::string line(detail.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return out;
}

std::vector<ToastEvent> show_toast_stack(ToastStack stack, ui_toolkit::Context& ctx, const std::vector<ToastItem>& toasts) {
    std::vector<ToastEvent> events;
    const auto record = ctx.memory_get<ToastColumnRecord>(stack.id);
    if (toasts.empty()) {
        // The last card went (dismissed, or its time was up) while one of its buttons held the
        // focus: with the column its Tab stops are gone, so the keyboard goes on in the work
        // area rather than from nowhere. (Among several cards, a neighbour's button takes it.)
        if (record && !record->buttons.empty()) {
            if (std::ranges::find(record->buttons, ctx.focused()) != record->buttons.end())
                if (const ui_toolkit::Id home = ctx.home_focus(); !home.is_null()) ctx.request_focus(home);
            // Clearing the ids makes the focus move a one-time step, while the kept size lets the
            // next toast appear without another measuring pass.
            ctx.memory_put(stack.id, ToastColumnRecord{record->size, {}});
        }
        return events;
    }
    const Palette p = theme::context_theme(ctx);
    const Rect window = ctx.viewport().inner_rect;
    // Bounds that do not overlap the window are ignored in favour of the whole window.
    const Rect C = d::round_32(stack.bounds && stack.bounds->intersect(window).is_positive() ? stack.bounds->intersect(window) : window);
    const float TW = toast_width(C.width(), stack.max_width);
    // The first pass uses a guessed height of 64, so it is discarded rather than shown at the
    // wrong place.
    if (!record) ctx.request_discard("measure zelo_kit::ToastStack before presenting");
    const Vec2 size = record ? record->size : Vec2{TW, 64};
    ui_toolkit::Area area;
    area.id = stack.id;
    area.order = ui_toolkit::Order::foreground;
    // Just the height comes from the last frame; the width is this frame's TW, as the window may
    // have been resized.
    area.pos = toast_column_origin(stack.placement, C, {TW, size.y}, stack.edge_offset);
    const ui_toolkit::LayerId layer{ui_toolkit::Order::foreground, stack.id};
    // Beneath an open modal dialog: its scrim dims the toasts and they never cover its buttons.
    if (const auto modal = ctx.top_modal_layer()) ctx.move_below(layer, *modal);
    const ui_toolkit::Response r = area.show(ctx, [&](Ui& ui) {
        d::fixed_width(ui, TW, ui_toolkit::Layout::top_down(), [&](Ui& col) {
            col.set_spacing({col.spacing().x, 8});
            for (std::size_t i = 0; i < toasts.size(); ++i) toast_row(col, stack, p, TW, toasts[i], i, events);
        });
    });
    const Vec2 shown{TW, r.rect.height()};
    // The column was placed with the old height. If that was 64 and it is now 120, a bottom column
    // sits 56 too low until the repaint; the tolerance of 0.5 stops rounding from causing endless
    // repaints.
    if (!record || std::fabs(record->size.y - shown.y) > 0.5f) ctx.request_repaint();
    std::vector<ui_toolkit::Id> buttons;
    for (const ToastItem& t : toasts) {
        // Rebuilds the ids exactly as toast_row forms them; a mismatch would leave the focus
        // unnoticed when the column empties.
        if (t.dismissible) buttons.push_back(stack.id.with(t.id).with("dismiss"));
        if (t.action_label) buttons.push_back(stack.id.with(t.id).with("action"));
    }
    ctx.memory_put(stack.id, ToastColumnRecord{shown, std::move(buttons)});
    return events;
}

}  // namespace zelo_kit::components
