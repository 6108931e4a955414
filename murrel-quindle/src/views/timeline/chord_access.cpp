/*
 * Describes the chord lane to assistive technology as a list node under the canvas, with one list
 * item per chord under that list. The layout is worked out again from the canvas rectangle and the
 * view's extent, so each item spans its chord's time range and the lane's height. Labels and times
 * come from chord_labels, and nothing happens when accessibility is off.
 */
#include "murrel-quindle/views/timeline/chord_access.hpp"

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/timeline/chord_labels.hpp"
#include "murrel-quindle/views/timeline/layout.hpp"

namespace murrel_quindle::views {

// The 1.0 step rounds the start to a whole beat before the bar is taken, so a chord that begins
// slightly early, at beat 3.9, is named bar 2 and not bar 1.
std::string chord_region_name(const Session& session, const ChordLabel& chord, std::string_view bar_word) {
    return chord.display_text + ", " + std::string(bar_word) + " " + std::to_string(bar_at(session, chord.start_ms, 1.0));
}

void chord_lane_access(ui_toolkit::Context& ctx, const ui_toolkit::Response& canvas, const FrameView& view) {
    if (!ctx.accessibility_enabled()) return;
    const Session& s = view.session;
    const TimelineLayout layout = timeline_layout(canvas.rect, s, view.extent);
    const ui_toolkit::Id lane = canvas.id.with("chord-lane");
    const auto chords = chord_labels(s, layout.duration_ms);
    ctx.access_node(
        lane,
        [&](ui_toolkit::AccessNode& n) {
            // A list, not a group of labels: a screen reader reads out every label under a
            // panel as it gets the focus, and the timeline would be announced chord by chord.
            n.kind = ui_toolkit::AccessKind::list;
            n.label = view_text(view.locale, "inspector.chords_count");
            n.rect = layout.chord;
        },
        canvas.id);
    const std::string bar_word = view_text(view.locale, "dock.col_bar");
    for (std::size_t i = 0; i < chords.size(); ++i) {
        ctx.access_node(
            lane.with(i),
            [&](ui_toolkit::AccessNode& n) {
                n.kind = ui_toolkit::AccessKind::list_item;
                n.label = chord_region_name(s, chords[i], bar_word);
                const float x0 = timeline_time_to_x(layout, chords[i].start_ms);
                const float x1 = timeline_time_to_x(layout, chords[i].end_ms);
                n.rect = {{x0, layout.chord.min.y}, {x1, layout.chord.max.y}};
                // Chords other than the current one leave the state unset instead of reporting
                // false.
                n.selected = chords[i].current ? std::optional<bool>(true) : std::nullopt;
            },
            lane);
    }
}

}  // namespace murrel_quindle::views
