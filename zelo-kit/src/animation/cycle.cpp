/*
 * Turns input time into a repeating phase that runs from 0 towards 1, by remembering per key when
 * the cycle began and asking for another repaint on each running call.
 */
#include "zelo-kit/animation/cycle.hpp"

#include <algorithm>
#include <cmath>

namespace zelo_kit::animation {

double cycle_start_time(ui_toolkit::Context& ctx, ui_toolkit::Id key, double now) {
    return ctx.memory_write([&](ui_toolkit::Memory& m) {
        const auto stored = m.get<CycleStart>(key);
        // A stored start later than now is pulled back to now, so elapsed time does not go
        // negative.
        const double start = stored ? std::min(stored->seconds, now) : now;
        m.put(key, CycleStart{start});
        return start;
    });
}

void clear_cycle_start(ui_toolkit::Context& ctx, ui_toolkit::Id key) { ctx.memory_remove<CycleStart>(key); }

float cycle_phase(float period, ui_toolkit::Context& ctx, ui_toolkit::Id id, bool reduced_motion, bool active) {
    const ui_toolkit::Id key = id.with("zelo-cycle");
    // Stopping drops the stored start, so the next active call begins again at phase 0.
    if (!active || reduced_motion || !std::isfinite(period) || period <= 0) {
        clear_cycle_start(ctx, key);
        return 0;
    }
    const double now = ctx.input_time();
    if (!std::isfinite(now)) return 0;
    const double start = cycle_start_time(ctx, key, now);
    ctx.request_repaint_after(0.016);
    // With period 2, start 10 and now 15 the remainder is 1, so the phase is 0.5.
    double r = std::fmod(now - start, static_cast<double>(period));
    if (r < 0) r += period;
    return static_cast<float>(r / period);
}

}  // namespace zelo_kit::animation
