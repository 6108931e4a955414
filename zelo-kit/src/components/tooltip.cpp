/*
 * Shows a text bubble near the pointer once a widget has been hovered for tooltip_delay. The hover
 * start time is kept in context memory under a key derived from the widget id, so the caller has
 * to call this on each pass: one pass records the start, and a later one draws. The result tells
 * whether the bubble was shown.
 */
#include "zelo-kit/components/tooltip.hpp"

#include <algorithm>
#include <string>

#include "ui-toolkit/area.hpp"
#include "zelo-kit/primitives/paint.hpp"
#include "zelo-kit/primitives/text.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {
namespace {

using namespace ui_toolkit;

struct HoverSince {
    double time = 0;
};

}  // namespace

bool attach_hover_tooltip(Ui& ui, const Response& response, std::string_view text) {
    Context& ctx = ui.ctx();
    const Id key = response.id.with("tooltip");
    const bool pressing = ctx.input([](InputState& in) {
        return in.pointer_pressed_this_pass(PointerButton::primary) || in.pointer().is_down(PointerButton::primary);
    });
    // A press, a lost hover or an empty text drops the start time, so the next hover waits the
    // full delay again.
    if (text.empty() || !response.hovered || pressing) {
        ctx.memory_remove<HoverSince>(key);
        return false;
    }
    const double now = ctx.input_time();
    const auto since = ctx.memory_get<HoverSince>(key);
    if (!since) {
        ctx.memory_put(key, HoverSince{now});
        ctx.request_repaint_after(tooltip_delay);
        return false;
    }
    if (now - since->time < tooltip_delay) {
        // Without further input nothing else may wake the UI, so a repaint is requested for the
        // remaining time.
        ctx.request_repaint_after(tooltip_delay - (now - since->time));
        return false;
    }
    const theme::Palette palette = theme::current_theme(ui);
    const auto pointer = ctx.input([](InputState& in) { return in.pointer().latest; });
    const Rect screen = ctx.viewport().inner_rect;
    const text::FontId font{12, text::FontFamily::proportional()};
    // A long hint breaks into lines rather than running off the window.
    const float wrap = std::max(std::min(tooltip_max_width, screen.width() - 24), 80.0f);
    auto galley = primitives::layout_single_line(ctx, text, font);
    if (galley->size.x > wrap) galley = ctx.layout_wrapped(text, font, wrap);
    const Vec2 size{galley->size.x + 16, galley->size.y + 10};
    Vec2 pos = pointer.value_or(response.rect.center()) + Vec2{12, 18};
    // std::clamp requires an upper bound that is not below the lower one. The inner max ensures
    // this for a tip wider than the window, which then sits at the left margin.
    pos.x = std::clamp(pos.x, screen.min.x + 4, std::max(screen.min.x + 4, screen.max.x - size.x - 4));
    if (pos.y + size.y > screen.max.y - 4) pos.y = response.rect.min.y - size.y - 6;
    Area area;
    area.id = response.id.with("tooltip-area");
    area.order = Order::tooltip;
    area.pos = pos;
    area.size = size;
    area.show(ctx, [&](Ui& tip) {
        const Painter p = tip.painter();
        const Rect r = Rect::from_min_size(pos, size);
        primitives::paint_soft_shadow(p, r, 6, {Color32::premultiplied(0, 0, 0, palette.dark ? 90 : 28), 0, 3, 10, 0});
        p.rect_filled(r, Rounding::same(6), palette.surface);
        primitives::stroke_rect_inside(p, r, Rounding::same(6), 1, palette.border);
        primitives::paint_galley(p, galley, r.min + Vec2{8, 5}, palette.text);
    });
    return true;
}

}  // namespace zelo_kit::components
