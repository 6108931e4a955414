#pragma once

#include <cstdint>

#include "ui-toolkit/context.hpp"

// Eased transitions computed anew in each pass from the toolkit's input time and a small
// record under the widget id; a running transition asks for repaints until it settles.
namespace zelo_kit::animation {

enum class Easing : std::uint8_t { linear = 0, ease_out_cubic = 1, smoothstep = 2 };

// Any code other than 0 and 1 is Smoothstep.
Easing easing_from_code(std::uint8_t code);
// The curve at t (NaN and infinities read as 0, then t is clamped to [0, 1]).
float ease(Easing easing, float t);

struct TransitionSettings {
    float duration = 0.1f;  // seconds
    Easing easing = Easing::ease_out_cubic;
};

// Under id.with("zelo-transition").
struct TransitionState {
    double start = 0;
    float from = 0;
    float to = 0;
    float duration = 0;
    Easing easing = Easing::linear;
    bool proportional = false;  // a leg lasts duration * min(|to - from|, 1)
    friend bool operator==(const TransitionState&, const TransitionState&) = default;
};

struct Animated {
    float value = 0;
    bool running = false;
};

Animated transition_value(const TransitionState& state, double now);
// Moves the id's transition toward target and returns its current value. The first call for
// an id gives the target at once; instant (reduced motion) or a clock that went back snaps.
Animated animate_value(TransitionSettings settings, ui_toolkit::Context& ctx, ui_toolkit::Id id, float target,
                       bool instant, bool proportional);

// The kit's motion: hover and press fades, field focus, progress fill, knob and indicators.
inline constexpr TransitionSettings hover_fade{0.1f, Easing::ease_out_cubic};
inline constexpr TransitionSettings focus_fade{0.14f, Easing::ease_out_cubic};
inline constexpr TransitionSettings progress_fill{0.14f, Easing::linear};
inline constexpr TransitionSettings selection_slide{0.16f, Easing::ease_out_cubic};

}  // namespace zelo_kit::animation
