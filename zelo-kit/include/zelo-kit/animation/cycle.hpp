#pragma once

#include "ui-toolkit/context.hpp"

namespace zelo_kit::animation {

// Under id.with("zelo-cycle").
struct CycleStart {
    double seconds = 0;
};

// Phase in [0, 1) of a looping animation of the period; 0 (and the start forgotten) while
// inactive, under reduced motion, or for a period that is not a positive number. While it
// runs it asks for a repaint every 16 ms.
float cycle_phase(float period, ui_toolkit::Context& ctx, ui_toolkit::Id id, bool reduced_motion, bool active);
// min(stored start, now), stored back, in one access (now when nothing is stored).
double cycle_start_time(ui_toolkit::Context& ctx, ui_toolkit::Id key, double now);
void clear_cycle_start(ui_toolkit::Context& ctx, ui_toolkit::Id key);

}  // namespace zelo_kit::animation
