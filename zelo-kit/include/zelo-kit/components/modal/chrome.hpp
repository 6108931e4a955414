#pragma once

// The modal's entrance (scrim fade, card opacity, shadow strength and the card's drop) is
// shared with the other dialog surfaces: ModalEntrance, modal_enter_progress and
// modal_entrance_at.
#include "zelo-kit/components/dialog_widgets.hpp"
