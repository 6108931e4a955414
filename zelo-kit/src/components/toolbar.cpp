/*
 * Draws a thin vertical divider and detects the release that ends a marquee drag begun on a
 * widget. The detector needs the same MarqueeState on successive passes, because the press that
 * arms it and the release that it tests can fall in different calls.
 */
#include "zelo-kit/components/toolbar.hpp"

#include "zelo-kit/input/queries.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;

Response toolbar_divider(Ui& ui) {
    const Response r = ui.allocate_exact_size({13, 18}, Sense::hover());
    if (r.rect.intersect(ui.clip_rect()).is_positive()) {
        const float x = r.rect.center().x;
        ui.painter().line({x, r.rect.min.y + 1}, {x, r.rect.max.y - 1}, Stroke{1, theme::current_theme(ui).border});
    }
    return r;
}

namespace {

bool inside_edges(Rect r, Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }


}  // namespace

std::optional<MarqueeRelease> marquee_drag_release(Ui& ui, const Response& widget, MarqueeState& state) {
    Context& ctx = ui.ctx();
    // While the context reports a dragged widget, the state is left as it was.
    if (!ctx.dragged().is_null()) return std::nullopt;
    const input::ClickSnapshot snap = input::pointer_click_snapshot(ctx);
    if (snap.cancel || !widget.enabled) {
        state.armed = false;
        return std::nullopt;
    }
    if (snap.press_seen && snap.press_pos) {
        const Vec2 p = *snap.press_pos;
        state.origin = p;
        // When the release came last the button is already up, so the press position and the layer
        // under it decide instead of the widget's down flag.
        if (widget.is_pointer_button_down_on) state.armed = inside_edges(widget.rect, p);
        else if (!snap.last_was_release) state.armed = false;
        else state.armed = ctx.layer_at(p) == ui.layer() && inside_edges(widget.rect, p);
    }
    if (snap.last_was_release && snap.release_pos) {
        const bool was = state.armed;
        state.armed = false;
        if (!was || widget.drag_stopped) return std::nullopt;
        const Vec2 q = *snap.release_pos;
        // Shorter moves stay within click distance and yield no marquee.
        if ((q - state.origin).length() > ctx.max_click_distance()) return MarqueeRelease{q, state.origin};
        return std::nullopt;
    }
    if (!snap.primary_held) state.armed = false;
    return std::nullopt;
}

}  // namespace zelo_kit::components
