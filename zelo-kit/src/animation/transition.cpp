/*
 * Moves a value to a new target over a duration, keeping one TransitionState per id in context
 * memory. animate_value decides whether to continue, restart or skip a leg, transition_value
 * evaluates that leg at a given time, and ease shapes its progress. A repaint is requested only
 * while the leg runs.
 */
#include "zelo-kit/animation/transition.hpp"

#include <algorithm>
#include <cmath>

namespace zelo_kit::animation {
namespace {
// p at or beyond 1 - 2^-25 ends the leg.
constexpr double settled = 0.9999999701976776;
}  // namespace

Easing easing_from_code(std::uint8_t code) {
    if (code == 0) return Easing::linear;
    if (code == 1) return Easing::ease_out_cubic;
    return Easing::smoothstep;
}

// At t = 0.5 linear and smoothstep give 0.5 and ease_out_cubic gives 0.875. NaN and infinities
// count as 0.
float ease(Easing easing, float t) {
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    switch (easing) {
        case Easing::linear: return t;
        case Easing::ease_out_cubic: {
            const float u = 1 - t;
            return 1 - u * u * u;
        }
        case Easing::smoothstep: break;
    }
    return t * t * (3 - 2 * t);
}

Animated transition_value(const TransitionState& s, double now) {
    float d = s.duration;
    // A proportional leg shortens with its distance: 0.2 to 0.7 takes half the duration, and
    // distances above 1 take the full duration.
    if (s.proportional) d *= std::min(std::fabs(s.to - s.from), 1.0f);
    if (s.from == s.to || d == 0) return {s.to, false};
    const double p = std::clamp((now - s.start) / static_cast<double>(d), 0.0, 1.0);
    // From this bound on p rounds to 1.0f, so the exact target is returned and running turns
    // false.
    if (p >= settled) return {s.to, false};
    const float e = ease(s.easing, static_cast<float>(p));
    return {s.from * (1 - e) + s.to * e, true};
}

Animated animate_value(TransitionSettings settings, ui_toolkit::Context& ctx, ui_toolkit::Id id, float target,
                       bool instant, bool proportional) {
    const float duration = std::isfinite(settings.duration) ? std::max(settings.duration, 0.0f) : 0.0f;
    if (!std::isfinite(target)) target = 0;
    double now = ctx.input_time();
    if (!std::isfinite(now)) now = 0;
    const Animated out = ctx.memory_write([&](ui_toolkit::Memory& m) {
        const ui_toolkit::Id key = id.with("zelo-transition");
        const TransitionState* old = m.peek<TransitionState>(key);
        // A first call starts at its target, so nothing animates when a widget first appears.
        const TransitionState prior =
            old ? *old : TransitionState{now, target, target, duration, settings.easing, proportional};
        TransitionState next = prior;
        // A start later than now means the clock went back; the value then jumps to the target.
        if (duration == 0 || instant || prior.start > now) {
            next = {now, target, target, duration, settings.easing, proportional};
        } else if (target != prior.to || duration != prior.duration || settings.easing != prior.easing ||
                   proportional != prior.proportional) {
            // The new leg starts from the value shown now, so retargeting midway causes no jump.
            next = {now, transition_value(prior, now).value, target, duration, settings.easing, proportional};
        }
        const Animated v = transition_value(next, now);
        m.put(key, next);
        return v;
    });
    if (out.running) ctx.request_repaint();
    return out;
}

}  // namespace zelo_kit::animation
