#pragma once

#include <string_view>

#include "zelo-kit/components/activation.hpp"
#include "zelo-kit/theme/palette.hpp"

// The kit's on/off switch: a pill track with a round knob, optionally followed by a label.
namespace zelo_kit::components {

struct ToggleOptions {
    std::string_view label;
    bool* value = nullptr;  // the state being edited (the caller's)
    theme::ControlSize size = theme::ControlSize::default_size;
    bool show_label = true;  // when false the label is the hover text instead
};

// Click sense, keyboard-focusable; marked changed in the frame the value flipped.
ui_toolkit::Response toggle_switch(ui_toolkit::Ui& ui, const ToggleOptions& options);

}  // namespace zelo_kit::components
