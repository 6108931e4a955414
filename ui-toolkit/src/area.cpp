#include "ui-toolkit/area.hpp"

#include <algorithm>
#include <cmath>

namespace ui_toolkit {
namespace {

struct AreaState {
    Rect rect{};
};
struct ScrollState {
    float offset = 0;
    float content_height = 0;
};

}  // namespace

Response Area::show(Context& ctx, const std::function<void(Ui&)>& content) const {
    const LayerId layer{order, id};
    const auto last = ctx.memory_get<AreaState>(id);
    if (last) ctx.register_area(layer, last->rect);
    const Rect screen = ctx.viewport().inner_rect;
    const Rect max = size ? Rect::from_min_size(pos, *size) : Rect{pos, screen.max};
    Painter painter(ctx, layer, screen);
    const ShapeSlot shadow_slot = painter.add(NoShape{});
    const ShapeSlot fill_slot = painter.add(NoShape{});
    Ui ui(ctx, layer, id, Rect{max.min + Vec2{padding, padding}, max.max - Vec2{padding, padding}}, screen);
    // The background area is the window's node, named with its title; every other area (a
    // popup, a tooltip) hangs under it with the rectangle of its own card.
    const bool window = order == Order::background;
    if (window) ctx.set_window_access_node(id);
    const Id parent = window ? Id{} : ctx.window_access_node();
    const std::string title = window && ctx.accessibility_enabled() ? ctx.window_title() : std::string();
    ctx.access_node(
        id,
        [&](AccessNode& n) {
            n.kind = window ? AccessKind::window : AccessKind::group;
            n.rect = max;
            if (window) n.label = title;
        },
        parent);
    content(ui);
    const Rect rect = size ? max : ui.min_rect().expand(padding);
    ctx.access_node(id, [&](AccessNode& n) { n.rect = rect; }, parent);
    if (fill) painter.set(fill_slot, RectShape{rect, Rounding::same(rounding), *fill, {}});
    if (shadow) painter.set(shadow_slot, ShadowShape{rect, Rounding::same(rounding), 12, 0, {0, 3}, *shadow});
    ctx.memory_put(id, AreaState{rect});
    if (!last) {
        ctx.register_area(layer, rect);
        ctx.request_repaint();  // the pointer is judged against the area from the next pass on
    }
    Response r;
    r.id = id;
    r.rect = rect;
    return r;
}

Response show_root(Context& ctx, const std::function<void(Ui&)>& content) {
    const auto style = ctx.style();
    Area root;
    root.id = Id::from_name("ui-toolkit-root");
    root.order = Order::background;
    const Rect screen = ctx.viewport().inner_rect;
    root.pos = screen.min;
    root.size = screen.size();
    root.fill = style->window_fill;
    root.padding = 12;
    return root.show(ctx, content);
}

Response ScrollArea::show(Ui& ui, const std::function<void(Ui&)>& content) const {
    Context& ctx = ui.ctx();
    ScrollState state = ctx.memory_get<ScrollState>(id).value_or(ScrollState{});
    const float width = ui.available_size().x;
    const float height = std::min(max_height, std::max(state.content_height, 1.0f));
    const Rect outer = ui.allocate_space({width, height});
    const float bar_w = ui.style().scroll_bar_width;
    const Rect inner_clip = outer.intersect(ui.clip_rect());

    // Wheel over the area (and not covered by another layer).
    const Response body = ui.interact(outer, id, Sense::hover());
    if (body.hovered) {
        const Vec2 wheel = ctx.input([](InputState& in) { return in.take_scroll(); });
        state.offset -= wheel.y;
    }
    const float max_offset = std::max(0.0f, state.content_height - height);
    state.offset = std::clamp(state.offset, 0.0f, max_offset);

    Ui inner = ui.child(Rect{{outer.min.x, outer.min.y - state.offset}, {outer.max.x - bar_w - 2, outer.min.y - state.offset + 1e6f}},
                        Layout::top_down(), id.with("content"));
    inner.set_clip_rect(inner_clip);
    const std::size_t first_widget = ctx.focus_order_size();
    content(inner);
    state.content_height = inner.min_rect().height();
    // A widget inside that the keyboard just reached is scrolled into view (in the next frame),
    // so its ring is seen and a click lands where it is drawn.
    if (const auto r = ctx.gained_focus_rect_since(first_widget)) {
        float to = state.offset;
        if (r->min.y < outer.min.y) to -= outer.min.y - r->min.y + 4;
        else if (r->max.y > outer.max.y) to += r->max.y - outer.max.y + 4;
        to = std::clamp(to, 0.0f, std::max(0.0f, state.content_height - height));
        if (std::fabs(to - state.offset) > 0.5f) {
            state.offset = to;
            ctx.request_repaint();
        }
    }

    if (state.content_height > height) {
        const float track = height;
        const float thumb_h = std::max(16.0f, track * height / state.content_height);
        const float max_off = state.content_height - height;
        const float t = max_off > 0 ? state.offset / max_off : 0;
        const Rect thumb{{outer.max.x - bar_w, outer.min.y + t * (track - thumb_h)},
                         {outer.max.x, outer.min.y + t * (track - thumb_h) + thumb_h}};
        // A pointer handle only: a Tab stop here would be one that shows and says nothing.
        const Response bar = ui.interact(thumb, id.with("bar"), Sense{false, true, false});
        if (bar.dragged && track > thumb_h) state.offset += bar.drag_delta.y * max_off / (track - thumb_h);
        state.offset = std::clamp(state.offset, 0.0f, max_off);
        const Style& s = ui.style();
        ui.painter().rect_filled(thumb, Rounding::same(bar_w / 2), bar.hovered || bar.dragged ? s.weak_text_color : s.widget_hover_fill);
    }
    ctx.memory_put(id, state);
    return body;
}

}  // namespace ui_toolkit
