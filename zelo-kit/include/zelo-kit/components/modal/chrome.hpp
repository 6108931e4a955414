#pragma once

#include "ui-toolkit/context.hpp"

// The modal's entrance: scrim fade, card opacity, shadow strength and the card's drop.
namespace zelo_kit::components {

struct ModalEntrance {
    float fade = 1;
    float content = 1;
    float lift = 1;
    float offset = 0;
    friend bool operator==(const ModalEntrance&, const ModalEntrance&) = default;
};

// t seconds into the entrance (t below 0 counts as 0).
ModalEntrance modal_entrance_at(float t);
inline constexpr float modal_entrance_duration = 0.22f;

// Under modal id.with("zelo-modal-enter"); restarts when the modal was not drawn in the
// previous pass. Complete at once without motion or under reduced motion.
ModalEntrance modal_enter_progress(ui_toolkit::Context& ctx, ui_toolkit::Id modal, bool without_motion);

}  // namespace zelo_kit::components
