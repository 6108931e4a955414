/*
 * Keeps per-key animation times in context memory. The two start-time functions share one template
 * that remembers when an unbroken run of frames began, while smooth_hover_value stores a value and
 * moves it by elapsed time. None of them requests a repaint.
 */
#include "zelo-kit/animation/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelo_kit::animation {
namespace {

// A gap in frames counts as a new appearance: with last_frame 7, frame 8 keeps the start and frame
// 9 resets it to now.
template <class Timeline>
double start_of(ui_toolkit::Context& ctx, ui_toolkit::Id key, std::uint64_t frame, double now) {
    return ctx.memory_write([&](ui_toolkit::Memory& m) {
        const auto stored = m.get<Timeline>(key);
        // At the 64-bit maximum, adding 1 would wrap to 0 and restart the timeline.
        const std::uint64_t next =
            stored && stored->last_frame == std::numeric_limits<std::uint64_t>::max() ? stored->last_frame
                                                                                     : (stored ? stored->last_frame + 1 : 0);
        const double start = stored && frame <= next ? stored->start : now;
        m.put(key, Timeline{start, frame});
        return start;
    });
}

}  // namespace

double entrance_start_time(ui_toolkit::Context& ctx, ui_toolkit::Id key, std::uint64_t frame, double now) {
    return start_of<EntranceTimeline>(ctx, key, frame, now);
}

double modal_enter_start_time(ui_toolkit::Context& ctx, ui_toolkit::Id key, std::uint64_t frame, double now) {
    return start_of<ModalEnterTimeline>(ctx, key, frame, now);
}

float smooth_hover_value(ui_toolkit::Context& ctx, ui_toolkit::Id key, float target, double now, bool rising) {
    return ctx.memory_write([&](ui_toolkit::Memory& m) {
        const auto stored = m.get<HoverTimeline>(key);
        float value = stored ? stored->value : target;
        const double time = stored ? stored->time : now;
        const double k = rising ? 18.0 : 13.0;
        // The cap limits one step after a long pause to about 76 percent of the remaining gap when
        // rising, 65 when falling.
        const double dt = std::clamp(now - time, 0.0, 0.08);
        value = value + (target - value) * static_cast<float>(1 - std::exp(-k * dt));
        // Exponential easing only approaches its target, so the last 0.004 is snapped.
        if (std::fabs(target - value) < 0.004f) value = target;
        m.put(key, HoverTimeline{now, value});
        return value;
    });
}

}  // namespace zelo_kit::animation
