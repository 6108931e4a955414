#include "dialogs/detail/modal_area.hpp"

#include <algorithm>

namespace zelo_kit::dialogs::detail {
namespace {

using ui_toolkit::LayerId;
using ui_toolkit::Order;
using ui_toolkit::Rect;
using ui_toolkit::Vec2;

// The card as shown last: its size centres the next frame's card.
struct ModalAreaRecord {
    Rect card{};
};
// The pass in which the area was last shown: a gap means it appears anew.
struct ModalAreaSeen {
    std::uint64_t pass = 0;
};

float place(float centre, float size, float lo, float hi) {
    const float at = centre - size / 2;
    if (size >= hi - lo) return lo;
    return std::clamp(at, lo, hi - size);
}

}  // namespace

ModalArea show_modal_area(ui_toolkit::Context& ctx, const ModalAreaSpec& spec,
                          const std::function<Rect(ui_toolkit::Ui&, bool)>& content) {
    ModalArea out;
    const LayerId layer{Order::foreground, spec.id};
    out.layer = layer;
    const auto record = ctx.memory_get<ModalAreaRecord>(spec.id);
    out.remembered = record.has_value();
    if (record) out.remembered_size = record->card.size();
    out.sizing_pass = !record;

    const std::uint64_t pass = ctx.pass_nr();
    const auto seen = ctx.memory_get<ModalAreaSeen>(spec.id);
    out.appeared = !seen || seen->pass + 1 < pass;
    if (out.appeared) ctx.move_to_top(layer);  // appears anew: above everything shown so far
    ctx.memory_put(spec.id, ModalAreaSeen{pass});
    ctx.set_modal_layer(layer);

    const Rect screen = ctx.viewport().inner_rect;
    const Vec2 size = record ? record->card.size() : Vec2{0, 0};
    const Vec2 c = screen.center() + spec.offset;
    const Vec2 pos{place(c.x, size.x, screen.min.x, screen.max.x), place(c.y, size.y, screen.min.y, screen.max.y)};

    // The whole window belongs to this layer: nothing beneath it sees the pointer.
    ctx.register_area(layer, screen);
    ctx.access_node(
        spec.id,
        [&](ui_toolkit::AccessNode& n) {
            n.kind = ui_toolkit::AccessKind::dialog;
            n.label = spec.access_label;
            if (!spec.access_description.empty()) n.description = spec.access_description;
            n.rect = record ? Rect::from_min_size(pos, size) : screen;
        },
        ui_toolkit::Id{});
    ui_toolkit::Ui root(ctx, layer, spec.id, Rect{pos, screen.max}, screen);
    out.backdrop = root.interact(screen, spec.id.with("backdrop"), ui_toolkit::Sense{true, true, false});
    out.top = ctx.is_top_modal_layer(layer);
    const std::size_t first_widget = ctx.focus_order_size();
    out.card = content(root, out.sizing_pass);
    // A keyboard user lands on the dialog's first action, not on its close button (unless
    // the content offered a widget of its own, which comes first).
    const auto widgets = ctx.focusables_since(first_widget);
    const auto action = std::ranges::find_if(widgets, [&](ui_toolkit::Id w) { return w != spec.close_button; });
    if (action != widgets.end()) ctx.offer_initial_focus(*action);
    else if (!widgets.empty()) ctx.offer_initial_focus(widgets.front());
    // Assistive tools get the card as drawn in this frame (it grows and moves in its entrance).
    if (out.card.is_positive()) ctx.access_node(spec.id, [&](ui_toolkit::AccessNode& n) { n.rect = out.card; }, ui_toolkit::Id{});
    ctx.memory_put(spec.id, ModalAreaRecord{out.card});
    return out;
}

Rect row_box(ui_toolkit::Ui& ui, Vec2 size, const std::function<void(ui_toolkit::Ui&)>& content, ui_toolkit::Layout layout) {
    Rect used{};
    ui.scope([&](ui_toolkit::Ui& box) {
        const Rect r = Rect::from_min_size(box.cursor(), size);
        ui_toolkit::Ui row = box.child(r, layout);
        content(row);
        // Content taller than the row makes the row taller.
        used = r.union_with(row.min_rect());
        box.allocate_rect(used, ui_toolkit::Sense::hover(), box.id().with("row"));
    });
    return used;
}

bool popup_open(const ui_toolkit::Context& ctx) {
    const auto top = ctx.top_modal_layer();
    if (!top) return false;
    for (const LayerId& l : ctx.layers_above(*top))
        if (l.order == Order::foreground) return true;
    return false;
}

}  // namespace zelo_kit::dialogs::detail
