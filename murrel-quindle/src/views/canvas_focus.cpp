#include "murrel-quindle/views/canvas_focus.hpp"

#include "murrel-quindle/views/dock/inspector.hpp"
#include "ui-toolkit/context.hpp"
#include "zelo-kit/components/activation.hpp"
#include "zelo-kit/primitives/paint.hpp"

namespace murrel_quindle::views {

void paint_canvas_focus(ui_toolkit::Ui& ui, const ui_toolkit::Response& canvas, const zelo_kit::theme::Palette& palette) {
    if (!zelo_kit::components::focus_visible(ui.ctx(), canvas)) return;
    // Inside the canvas: its neighbours are drawn right up to its edges.
    zelo_kit::primitives::paint_focus_ring(ui.painter().with_clip(canvas.rect), canvas.rect.expand(-3.5f),
                                           zelo_kit::primitives::CornerRadius::same(6), palette.accent);
}

void keep_canvas_keys(ui_toolkit::Ui& ui, const ui_toolkit::Response& canvas) {
    if (canvas.has_focus) ui.ctx().set_focus_lock_filter(canvas.id, {true, true, true});
}

void describe_canvas_selection(ui_toolkit::Ui& ui, const ui_toolkit::Response& canvas, const FrameView& view) {
    // As the inspector reads it; the description changes as Ctrl+Left/Right step the notes.
    if (const BassNote* note = inspected_note(view))
        ui.ctx().access_node(canvas.id, [&](ui_toolkit::AccessNode& n) { n.description = inspector_note_summary(view, *note); },
                             canvas.access_parent);
}

}  // namespace murrel_quindle::views
