/*
 * Computes how far a sheet's entrance and a hover fade have come at the current input time. Both
 * ask for repaints only until their movement is done, and both jump to the end state under reduced
 * motion.
 */
#include "zelo-kit/dialogs/motion/timeline.hpp"

#include <algorithm>
#include <cmath>

#include "zelo-kit/animation/timeline.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::dialogs {
namespace {

double clock(const ui_toolkit::Context& ctx) {
    const double now = ctx.input_time();
    return std::isfinite(now) && now >= 0 ? now : 0.0;
}

// Computes 1 - (1 - a)^3, quick at first: halfway through the duration the value is already 0.875.
float ease_out_cubic(float t, float duration) {
    const float a = std::clamp(t / duration, 0.0f, 1.0f);
    return 1 - (1 - a) * (1 - a) * (1 - a);
}

}  // namespace

SheetEntrance sheet_entrance_at(float t) {
    t = std::max(t, 0.0f);
    SheetEntrance e;
    e.elapsed = t;
    e.backdrop_fade = ease_out_cubic(t, 0.17f);
    e.surface_fade = ease_out_cubic(t, 0.13f);
    const float c = std::clamp(t / 0.23f, 0.0f, 1.0f);
    if (c <= 0) e.lift = 0;
    else if (c >= 1) e.lift = 1;
    else {
        // A critically damped step, scaled so that it ends at exactly 1.
        const float x = 7.5f * c;
        // The divisor is the unscaled value at c = 1, which is 1 - exp(-7.5) * 8.5. At 0.115 s, c
        // is 0.5 and x is 3.75, which gives a lift of about 0.89 and an offset of about 1.3.
        e.lift = std::clamp((1 - std::exp(-x) * (1 + x)) / 0.9952988f, 0.0f, 1.0f);
    }
    e.offset = (1 - e.lift) * 12;
    e.settled = false;
    return e;
}

SheetEntrance sheet_entrance(ui_toolkit::Context& ctx, ui_toolkit::Id sheet, bool without_motion) {
    if (without_motion || theme::context_theme(ctx).reduced_motion) return SheetEntrance::settled_state();
    const double now = clock(ctx);
    const double start = animation::entrance_start_time(ctx, sheet.with("dk-entrance"), ctx.pass_nr(), now);
    // Subtracted as doubles before narrowing, since a float clock loses its fine steps as the time
    // grows.
    const float t = static_cast<float>(std::max(now - start, 0.0));
    if (t < sheet_entrance_repaint_time) ctx.request_repaint();
    return sheet_entrance_at(t);
}

float dialog_hover_progress(ui_toolkit::Context& ctx, ui_toolkit::Id id, bool hovered) {
    const float target = hovered ? 1.0f : 0.0f;
    if (theme::context_theme(ctx).reduced_motion) return target;
    const float value = animation::smooth_hover_value(ctx, id.with("dk-hover"), target, clock(ctx), hovered);
    if (std::fabs(target - value) >= 0.004f) ctx.request_repaint();
    return value;
}

}  // namespace zelo_kit::dialogs
