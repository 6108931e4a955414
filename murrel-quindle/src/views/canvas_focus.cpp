#include "murrel-quindle/views/canvas_focus.hpp"

#include <optional>
#include <string>

#include "murrel-quindle/views/dock/inspector.hpp"
#include "murrel-quindle/views/timeline/colors.hpp"
#include "ui-toolkit/context.hpp"
#include "zelo-kit/components/activation.hpp"
#include "zelo-kit/primitives/paint.hpp"

namespace murrel_quindle::views {

void paint_canvas_focus(ui_toolkit::Ui& ui, const ui_toolkit::Response& canvas, const zelo_kit::theme::Palette& palette) {
    if (!zelo_kit::components::focus_visible(ui.ctx(), canvas)) return;
    // Inside the canvas: its neighbours are drawn right up to its edges.
    zelo_kit::primitives::paint_focus_ring(ui.painter().with_clip(canvas.rect), canvas.rect.expand(-canvas_focus_inset),
                                           zelo_kit::primitives::CornerRadius::same(6), palette.accent);
}

void keep_canvas_keys(ui_toolkit::Ui& ui, const ui_toolkit::Response& canvas) {
    if (canvas.has_focus) ui.ctx().set_focus_lock_filter(canvas.id, {true, true, true});
}

namespace {

// Where the playhead stands: "Playhead 00:04.2 · Bar 3 · Beat 2".
std::string playhead_summary(const FrameView& view) {
    const Session& s = view.session;
    const auto at = murrel_quindle_engine::domain::session::bar_beat_at(s, s.playback.position_ms);
    const std::string bar = at.bar == 0 ? view_text(view.locale, "timeline.pickup")
                                        : view_text(view.locale, "dock.col_bar") + " " + std::to_string(at.bar);
    return view_text(view.locale, "timeline.playhead") + " " + format_time_tenths(s.playback.position_ms) + " \u00b7 " + bar +
           " \u00b7 " + view_text(view.locale, "timeline.beat") + " " + std::to_string(at.beat);
}

}  // namespace

void describe_canvas_selection(ui_toolkit::Ui& ui, const ui_toolkit::Response& canvas, const FrameView& view) {
    // As the inspector reads it; the description changes as Ctrl+Left/Right step the notes.
    // With no note picked, where the playhead stands (seek keys move it) unless it is playing:
    // a description that changed every frame would be read out without end. An empty session
    // tells its playhead too: the song that loads under a canvas just focused then leaves the
    // text as it was, which a screen reader reading the focus late would otherwise hear twice.
    const Session& s = view.session;
    std::optional<std::string> said;
    if (const BassNote* note = inspected_note(view)) said = inspector_note_summary(view, *note);
    else if (s.playback.status != 1) said = playhead_summary(view);
    // The loop the keys set ([, ], L) is heard where they are pressed.
    if (said && s.loop_region && s.loop_region->enabled)
        *said += " \u00b7 " + view_text(view.locale, "menu.loop_sub") + " " + format_time_tenths(s.loop_region->start_ms) + " \u2192 " +
                 format_time_tenths(s.loop_region->end_ms);
    if (said)
        ui.ctx().access_node(canvas.id, [&](ui_toolkit::AccessNode& n) { n.description = std::move(*said); }, canvas.access_parent);
}

}  // namespace murrel_quindle::views
