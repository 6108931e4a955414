/*
 * Turns stored start times into the dialogs' shake offset, copy feedback and copy ring progress.
 * The start is compared with the input time on each call, and a repaint is requested while the
 * effect runs, so it goes on without user input and the requests stop when it ends.
 */
#include "zelo-kit/dialogs/motion/effects.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zelo-kit/state/kit_state.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::dialogs {

// A 4.5 Hz sine of amplitude 7.5 that decays as exp(-8.5 t): 0 at the start and, if shake_duration
// is longer than that, about 4.7 after 1/18 s.
float shake_offset_at(double t) {
    t = std::max(t, 0.0);
    if (t >= shake_duration) return 0;
    return static_cast<float>(7.5 * std::exp(-8.5 * t) * std::sin(2 * std::numbers::pi * 4.5 * t));
}

float sheet_shake_offset(ui_toolkit::Context& ctx, ui_toolkit::Id shake) {
    if (theme::context_theme(ctx).reduced_motion) return 0;
    const auto start = state::load_shake_start(ctx, shake);
    if (!start) return 0;
    const double t = std::max(ctx.input_time() - *start, 0.0);
    if (t >= shake_duration) return 0;
    ctx.request_repaint();
    return shake_offset_at(t);
}

bool copy_feedback_active(ui_toolkit::Context& ctx, ui_toolkit::Id button) {
    const auto start = state::load_copy_feedback_start(ctx, button);
    if (!start) return false;
    const double d = ctx.input_time() - *start;
    if (d >= 0 && d < copy_feedback_duration) {
        ctx.request_repaint();
        return true;
    }
    return false;
}

void start_copy_feedback(ui_toolkit::Context& ctx, ui_toolkit::Id button) {
    const double now = ctx.input_time();
    // Keeps NaN out of the store: comparisons with NaN are false, so it would pass both range
    // checks in copy_ring_progress and come back as the progress.
    state::store_copy_feedback_start(ctx, button, std::isfinite(now) ? now : 0.0);
    ctx.request_repaint();
}

std::optional<float> copy_ring_progress(ui_toolkit::Context& ctx, ui_toolkit::Id button) {
    if (theme::context_theme(ctx).reduced_motion) return std::nullopt;
    const auto start = state::load_copy_feedback_start(ctx, button);
    if (!start) return std::nullopt;
    const double d = ctx.input_time() - *start;
    if (d < 0 || d >= copy_ring_duration) return std::nullopt;
    ctx.request_repaint();
    return static_cast<float>(d / copy_ring_duration);
}

}  // namespace zelo_kit::dialogs
