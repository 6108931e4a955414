#pragma once

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/timeline/layout.hpp"
#include "ui-toolkit/painter.hpp"
#include "zelo-kit/theme/palette.hpp"

// Everything the timeline canvas paints, back to front.
namespace murrel_quindle::views {

using zelo_kit::theme::Palette;

void paint_timeline(const ui_toolkit::Painter& painter, const TimelineLayout& layout, const FrameView& view,
                    const TimelineInteraction& st, const Palette& palette);
void paint_timeline_notes(const ui_toolkit::Painter& painter, const TimelineLayout& layout, const FrameView& view,
                          const TimelineInteraction& st, const Palette& palette, bool dark);
void paint_timeline_drag_preview(const ui_toolkit::Painter& painter, const TimelineLayout& layout, const FrameView& view,
                                 const TimelineInteraction& st, const Palette& palette, bool dark);
void paint_timeline_playhead(const ui_toolkit::Painter& painter, const TimelineLayout& layout, const Session& session,
                             const Palette& palette);

// String names by tuning, "?" past the tuning's strings.
const char* timeline_string_name(std::uint8_t tuning, std::uint64_t string);
// "H", "P", "/", "S"; empty for Normal and Ghost.
const char* technique_mark(std::uint8_t technique);

}  // namespace murrel_quindle::views
