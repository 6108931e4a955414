#pragma once

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/dock/roll_layout.hpp"
#include "ui-toolkit/painter.hpp"
#include "zelo-kit/theme/palette.hpp"

namespace murrel_quindle::views {

// Keys, grid, loop, notes with velocity stems, the drag overlay, playhead and captions.
void paint_piano_roll(const ui_toolkit::Painter& painter, const RollLayout& layout, const FrameView& view,
                      const ViewBlock& block, const zelo_kit::theme::Palette& palette);

// The pitch whose row and key light up: the sounding note's while playing, else the one
// selected note's; none otherwise.
std::optional<std::int32_t> roll_highlighted_pitch(const Session& session, const NoteIdSet& selection);

}  // namespace murrel_quindle::views
