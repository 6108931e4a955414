#pragma once

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/dock/roll_layout.hpp"
#include "ui-toolkit/painter.hpp"
#include "zelo-kit/theme/palette.hpp"

namespace murrel_quindle::views {

// Keys, grid, loop, notes with velocity stems, the drag overlay, playhead and captions.
void paint_piano_roll(const ui_toolkit::Painter& painter, const RollLayout& layout, const FrameView& view,
                      const ViewBlock& block, const zelo_kit::theme::Palette& palette);

// Whether later notes starting in the same point column hide a shown note: one on its row
// reaching as far right covers its body (names included), one of the same velocity and kind,
// not selected, draws the same stem over its stem. `last` ends the shown notes.
struct RollCover {
    bool body = false;
    bool stem = false;
};
RollCover roll_note_cover(const RollLayout& layout, std::span<const BassNote> notes, std::size_t index, std::size_t last,
                          const NoteIdSet& selection);

// The pitch whose row and key light up: the sounding note's while playing, else the one
// selected note's; none otherwise.
// `reach` (build_note_reach's) finds the sounding notes by halving.
std::optional<std::int32_t> roll_highlighted_pitch(const Session& session, const NoteIdSet& selection,
                                                   std::span<const std::uint64_t> reach = {});

}  // namespace murrel_quindle::views
