#pragma once

#include <optional>

#include "ui-toolkit/context.hpp"

// A sheet's sideways shake and the confirmation of a copy button.
namespace zelo_kit::dialogs {

// Offset in points t seconds into a shake; 0 from 0.32 s on.
float shake_offset_at(double t);
inline constexpr double shake_duration = 0.32;
// The shake running under shake id.with("dk-shake") (its owner stores the start).
float sheet_shake_offset(ui_toolkit::Context& ctx, ui_toolkit::Id shake);

inline constexpr double copy_feedback_duration = 1.8;
inline constexpr double copy_ring_duration = 0.46;
// The "Copied" state lasts 1.8 s after the copy (also under reduced motion).
bool copy_feedback_active(ui_toolkit::Context& ctx, ui_toolkit::Id button);
void start_copy_feedback(ui_toolkit::Context& ctx, ui_toolkit::Id button);
// 0..1 over the ring's 0.46 s; none under reduced motion, without a copy or after it.
std::optional<float> copy_ring_progress(ui_toolkit::Context& ctx, ui_toolkit::Id button);

}  // namespace zelo_kit::dialogs
