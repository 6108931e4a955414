#pragma once

#include <map>
#include <string>

#include "ui-toolkit-gallery/gallery.hpp"

namespace zelo_kit::gallery {

// The kit controls in every state, light and dark ("controls", "controls-dark"; accent and
// density variants "controls-teal-compact"), with a log of what the user changed.
std::map<std::string, ui_toolkit::gallery::SceneFactory> control_scenes();

// 300 mixed controls (buttons, icon buttons, toggles, chips, segmented controls, selects,
// search fields) in one pass: the benchmark's scene. The state persists between calls.
struct MixedControlsState;
struct MixedControls {
    MixedControls();
    ~MixedControls();
    void ui(ui_toolkit::Context& ctx);
    int count() const;

private:
    MixedControlsState* state_;
};

}  // namespace zelo_kit::gallery
