/*
 * Shows a panel beside the widget that opens it and remembers between frames whether it is open.
 * The open flag, the last rectangle and the last frame number lie in the context's memory under
 * the popup's id, where the free functions and MenuPopup::show both reach them.
 * open_popup_on_activate turns a click on the anchor into a request; show then settles the open
 * state, places the panel, runs the content and stores what it measured for the next frame.
 */
#include "zelo-kit/components/popup.hpp"

#include <algorithm>

#include "ui-toolkit/area.hpp"

namespace zelo_kit::components {

using namespace ui_toolkit;

namespace {

struct PopupRecord {
    bool open = false;
    Rect rect{};           // where the frame was last shown (screen points)
    std::uint64_t shown_frame = 0;
};

}  // namespace

bool popup_is_open(const Context& ctx, Id popup) {
    const auto r = ctx.memory_get<PopupRecord>(popup);
    return r && r->open;
}

void set_popup_open(Context& ctx, Id popup, bool open) {
    // Changes the open flag alone, so the remembered rectangle and frame number survive.
    ctx.memory_write([&](Memory& m) { m.update<PopupRecord>(popup, PopupRecord{}, [&](PopupRecord& r) { r.open = open; }); });
}

LayerId popup_layer(Id popup) { return {Order::foreground, popup}; }

MenuPopup open_popup_on_activate(Context& ctx, const Response& anchor, Id popup, PopupRequest request) {
    const bool activated = anchor.clicked();
    if (activated) {
        ctx.move_to_top(popup_layer(popup));
        // A click replaces the caller's request, whatever it was.
        request = PopupRequest::toggle;
    } else if (popup_is_open(ctx, popup)) {
        ctx.move_to_top(popup_layer(popup));
    }
    return MenuPopup{popup, anchor, request};
}

std::optional<Rect> MenuPopup::show(Ui& ui, float width, const PopupFrame& frame, const std::function<void(Ui&)>& content) const {
    Context& ctx = ui.ctx();
    PopupRecord rec = ctx.memory_get<PopupRecord>(id).value_or(PopupRecord{});
    const bool was_open = rec.open;
    switch (request) {
        case PopupRequest::keep: break;
        case PopupRequest::toggle: rec.open = !rec.open; break;
        case PopupRequest::open: rec.open = true; break;
        case PopupRequest::close: rec.open = false; break;
    }
    // A press outside the popup and its anchor closes it (the press still reaches what it hit).
    if (rec.open && was_open) {
        // The anchor is exempt because its own click toggles the popup: closing on the press would
        // make the click that follows open it again.
        const bool outside = ctx.input([&](InputState& in) {
            for (const auto& e : in.pointer_button_events())
                if (e.pressed && !rec.rect.contains(e.pos) && !anchor.rect.contains(e.pos)) return true;
            return false;
        });
        if (outside) rec.open = false;
    }
    if (!rec.open) {
        ctx.memory_put(id, rec);
        return std::nullopt;
    }
    if (!was_open) ctx.move_to_top(popup_layer(id));
    ctx.memory_put(id, rec);

    const Rect screen = ctx.viewport().inner_rect;
    // The height is known only after the content has run, so last frame's stands in for it. After
    // a gap in showing it counts as 0 and the popup starts below the anchor.
    const float height = rec.rect.is_positive() && rec.shown_frame + 1 >= ctx.frame_nr() ? rec.rect.height() : 0;
    Vec2 pos{anchor.rect.min.x, anchor.rect.max.y + 4};
    // Flips above the anchor only if the popup fits there. With a screen from 0 to 600, an anchor
    // from 560 to 588 and height 200, 592 + 200 passes 596, so y becomes 560 - 4 - 200 = 356.
    if (height > 0 && pos.y + height > screen.max.y - 4 && anchor.rect.min.y - 4 - height >= screen.min.y + 4)
        pos.y = anchor.rect.min.y - 4 - height;
    // The inner max keeps the clamp bounds in order when the popup is wider than the screen; the
    // left edge then wins.
    pos.x = std::clamp(pos.x, screen.min.x + 4, std::max(screen.min.x + 4, screen.max.x - width - 4));

    Rect shown{};
    Area area;
    area.id = id;
    area.order = Order::foreground;
    area.pos = pos;
    area.show(ctx, [&](Ui& aui) {
        const Painter p = aui.painter();
        // Shadow and body take their places in the paint order before the content and are filled
        // in once its height is known, so they lie beneath it.
        const ShapeSlot shadow_slot = p.add(NoShape{});
        const ShapeSlot body_slot = p.add(NoShape{});
        const float m = frame.margin;
        Ui inner = aui.child(Rect{{pos.x + m, pos.y + m}, {pos.x + width - m, screen.max.y + 4096}}, Layout::top_down(),
                             id.with("content"));
        content(inner);
        const float bottom = std::max(inner.min_rect().max.y, pos.y + m) + m;
        shown = Rect{pos, {pos.x + width, bottom}};
        p.set(shadow_slot, ShadowShape{shown, Rounding::same(frame.radius), frame.shadow_blur, 0, frame.shadow_offset,
                                       frame.shadow_color});
        p.set(body_slot, RectShape{shown, Rounding::same(frame.radius), frame.fill, frame.stroke});
        aui.allocate_rect(shown, Sense::hover(), id.with("frame"));
    });
    // Escape that nothing inside took closes the popup.
    const bool escape = ctx.input([](InputState& in) { return in.consume_key(Modifiers::none(), Key::escape); });
    rec = ctx.memory_get<PopupRecord>(id).value_or(rec);  // content may have closed it
    rec.rect = shown;
    rec.shown_frame = ctx.frame_nr();
    if (escape) rec.open = false;
    ctx.memory_put(id, rec);
    return shown;
}

}  // namespace zelo_kit::components
