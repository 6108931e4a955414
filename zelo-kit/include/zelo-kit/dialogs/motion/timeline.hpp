#pragma once

#include "ui-toolkit/context.hpp"

// A dialog sheet's entrance and the hover easing of dialog rows and links: pure functions of
// the input time and a small record in the toolkit memory; each asks for frames while it runs.
namespace zelo_kit::dialogs {

struct SheetEntrance {
    float elapsed = 0;
    float backdrop_fade = 1;
    float surface_fade = 1;
    float lift = 1;
    float offset = 0;  // points below the resting place
    bool settled = true;

    static constexpr SheetEntrance settled_state() { return {1, 1, 1, 1, 0, true}; }
    friend bool operator==(const SheetEntrance&, const SheetEntrance&) = default;
};

// The entrance t seconds after it started (t below 0 counts as 0).
SheetEntrance sheet_entrance_at(float t);
// Entrances run this long; repaints are asked for until then.
inline constexpr float sheet_entrance_repaint_time = 0.348f;

// Under sheet id.with("dk-entrance"); restarts whenever the sheet was not shown in the
// previous pass. Settled at once without motion or under reduced motion.
SheetEntrance sheet_entrance(ui_toolkit::Context& ctx, ui_toolkit::Id sheet, bool without_motion);

// 0..1 toward the hovered look; a row seen for the first time starts at its target.
float dialog_hover_progress(ui_toolkit::Context& ctx, ui_toolkit::Id id, bool hovered);

}  // namespace zelo_kit::dialogs
