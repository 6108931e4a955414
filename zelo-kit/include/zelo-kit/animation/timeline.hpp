#pragma once

#include <cstdint>

#include "ui-toolkit/context.hpp"

namespace zelo_kit::animation {

// Dialogs and sheets (under dialog id.with("dk-entrance")) and modals (under modal
// id.with("zelo-modal-enter")) keep distinct records of this shape.
struct EntranceTimeline {
    double start = 0;
    std::uint64_t last_frame = 0;
};
struct ModalEnterTimeline {
    double start = 0;
    std::uint64_t last_frame = 0;
};

// The start of the current entrance: kept while the element was shown in the previous
// frame, restarted at now otherwise.
double entrance_start_time(ui_toolkit::Context& ctx, ui_toolkit::Id key, std::uint64_t frame, double now);
double modal_enter_start_time(ui_toolkit::Context& ctx, ui_toolkit::Id key, std::uint64_t frame, double now);

// Under id.with("dk-hover").
struct HoverTimeline {
    double time = 0;
    float value = 0;
};

// Frame-rate independent smoothing toward target (18/s rising, 13/s falling, steps of at
// most 0.08 s); snaps within 0.004. The first call gives the target.
float smooth_hover_value(ui_toolkit::Context& ctx, ui_toolkit::Id key, float target, double now, bool rising);

}  // namespace zelo_kit::animation
