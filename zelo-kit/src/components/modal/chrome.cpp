/*
 * Turns the time since a modal appeared into eased opacity, lift and offset values. The start time
 * is kept per modal id by the animation module, and the elapsed seconds then go through arithmetic
 * that holds no state.
 */
#include "zelo-kit/components/modal/chrome.hpp"

#include <algorithm>
#include <cmath>

#include "zelo-kit/animation/timeline.hpp"
#include "zelo-kit/theme/theme.hpp"

namespace zelo_kit::components {

ModalEntrance modal_entrance_at(float t) {
    t = std::max(t, 0.0f);
    const auto cubic = [&](float d) {
        const float a = std::clamp(t / d, 0.0f, 1.0f);
        return 1 - (1 - a) * (1 - a) * (1 - a);
    };
    ModalEntrance e;
    e.fade = cubic(0.17f);
    e.content = cubic(0.13f);
    // A critically damped step, scaled to end at exactly 1 at 0.22 s.
    const float x = 8 * std::clamp(t / modal_entrance_duration, 0.0f, 1.0f);
    // At x = 8 the raw step is 1 - 9e^-8, about 0.99698, hence the divisor.
    e.lift = std::clamp((1 - std::exp(-x) * (1 + x)) / 0.99698085f, 0.0f, 1.0f);
    e.offset = (1 - e.lift) * 12;
    return e;
}

ModalEntrance modal_enter_progress(ui_toolkit::Context& ctx, ui_toolkit::Id modal, bool without_motion) {
    if (without_motion || theme::context_theme(ctx).reduced_motion) return {1, 1, 1, 0};
    double now = ctx.input_time();
    if (!std::isfinite(now) || now < 0) now = 0;
    const double start = animation::modal_enter_start_time(ctx, modal.with("zelo-modal-enter"), ctx.pass_nr(), now);
    const float t = static_cast<float>(std::max(now - start, 0.0));
    // Repaints are requested only while the entrance runs, so an idle modal stops asking for
    // frames.
    if (t < modal_entrance_duration) ctx.request_repaint();
    return modal_entrance_at(t);
}

}  // namespace zelo_kit::components
