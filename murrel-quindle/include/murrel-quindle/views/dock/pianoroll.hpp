#pragma once

#include <optional>
#include <span>

#include "murrel-quindle/views/frame.hpp"
#include "murrel-quindle/views/dock/roll_layout.hpp"
#include "murrel-quindle/views/timeline/interact.hpp"
#include "ui-toolkit/layout.hpp"

// The piano roll of the bottom dock: panel, wheel and pointer handling.
namespace murrel_quindle::views {

inline constexpr const char* piano_roll_id = "mq-piano-roll";

// The roll pane: at least 280 x 160, filled with the panel colour.
void piano_roll_panel(ui_toolkit::Ui& ui, const FrameView& view, ViewBlock& block, ActionList& actions);

void piano_roll_wheel(const WheelResult& wheel, const RollLayout& layout, const Session& session, ActionList& actions);
// Everything but the wheel; returns the cursor it asks for.
ViewCursor piano_roll(const PointerInput& in, const RollLayout& layout, const FrameView& view, ViewBlock& block,
                      ActionList& actions);

// The note on top at the point, else the nearest within 3 points across and 2 up and down.
const BassNote* hit_test_roll_note(const RollLayout& layout, float x, float y, std::span<const BassNote> notes,
                                   std::span<const std::uint64_t> reach = {});

}  // namespace murrel_quindle::views
