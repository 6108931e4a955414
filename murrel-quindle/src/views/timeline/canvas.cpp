#include "murrel-quindle/views/timeline/canvas.hpp"

#include <algorithm>

#include "murrel-quindle/views/canvas_focus.hpp"
#include "murrel-quindle/views/timeline/chord_access.hpp"
#include "murrel-quindle/views/timeline/context_menu.hpp"
#include "murrel-quindle/views/timeline/interact.hpp"
#include "murrel-quindle/views/timeline/notes.hpp"
#include "murrel-quindle/views/timeline/paint.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace murrel_quindle::views {

void timeline_canvas(ui_toolkit::Ui& ui, const FrameView& view, ViewBlock& block, ActionList& actions, float min_height) {
    auto& ctx = ui.ctx();
    const Palette palette = zelo_kit::theme::current_theme(ui);
    const ui_toolkit::Vec2 avail = ui.available_size();
    const ui_toolkit::Vec2 size{std::max(avail.x, 320.0f), std::max(min_height, 108.0f)};
    const ui_toolkit::Response r =
        ui.allocate_exact_size(size, ui_toolkit::Sense::click_and_drag(), ui.make_id(timeline_canvas_id));
    ctx.access_node(r.id, [&](ui_toolkit::AccessNode& n) {
        n.kind = ui_toolkit::AccessKind::group;
        n.label = view_text(view.locale, "timeline.access_name");
    }, r.access_parent);
    describe_canvas_selection(ui, r, view);
    keep_canvas_keys(ui, r);
    // The main work area: where the keyboard goes on after a dialog that gives nothing back.
    // Not while a song or project is loading: the focus then comes with the loaded playhead,
    // which a screen reader reading the focus late would otherwise hear again as it changes.
    if (!view.busy || view.cancellable) ctx.offer_home_focus(r.id);
    const TimelineLayout layout = timeline_layout(r.rect, view.session, view.extent);
    TimelineInteraction& st = block.timeline;
    open_note_menu_from_keys(ui, r, view, st, [&](const BassNote& n) -> std::optional<ui_toolkit::Rect> {
        if (!timeline_note_visible(layout, n.start_ms, n.end_ms)) return std::nullopt;
        return timeline_note_rect(layout, n);
    });
    const PointerInput in = read_pointer_input(ui, r, st.timeline_gesture_tracker, view.first_pass);
    timeline_wheel(hover_zoom_factor(in, r.rect.height()), in, layout, view.session, actions);
    apply_cursor(ctx, timeline_pointer(in, layout, view, st, actions));
    if (ui.clip_rect().intersect(r.rect).is_positive()) {
        paint_timeline(ui.painter(), layout, view, st, palette);
        paint_canvas_focus(ui, r, palette);
    }
    chord_lane_access(ctx, r, view);
    show_note_context_menu(ctx, view, st, actions);
}

}  // namespace murrel_quindle::views
