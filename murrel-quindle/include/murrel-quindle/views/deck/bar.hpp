#pragma once

#include <cstdint>
#include <string>

#include "murrel-quindle/views/frame.hpp"
#include "ui-toolkit/layout.hpp"

// The deck toolbar between the header strip and the timeline: transport, busy row, edit
// tools and view tools in one row. Every control pushes one action; nothing else changes.
namespace murrel_quindle::views {

struct DeckClasses {
    bool compact = false;       // below 1420
    bool very_compact = false;  // below 1190
};
DeckClasses deck_classes(float available_width);

// "100%", "85% -2", "100% +3".
std::string speed_pitch_label(double speed, float pitch_shift);
// Jump to start: the loop start while the loop is on, else 0.
std::uint64_t jump_target(const Session& session);
float zoom_in_value(float zoom);   // min(zoom × 1.35, 48)
float zoom_out_value(float zoom);  // max(zoom / 1.35, 1)
std::string zoom_label(float zoom);  // "1.0×"
// Segment shown selected for the session's tuning and grid (4-Str and 1/16 for others).
std::size_t tuning_segment(std::uint8_t tuning);
std::size_t grid_segment(std::uint8_t grid);
// The transport works with audio or notes.
bool transport_enabled(const Session& session);
// 0 loop off, 1 loop on, 2 no loop.
std::uint8_t loop_state(const Session& session);

void deck_toolbar(ui_toolkit::Ui& ui, const FrameView& view, ViewBlock& block, ActionList& actions);
// The speed and pitch popup's body: two sliders and a reset button, 208 wide.
void speed_pitch_rows(ui_toolkit::Ui& ui, std::int32_t speed_percent, std::int32_t pitch, Locale locale,
                      ActionList& actions);

}  // namespace murrel_quindle::views
