#pragma once

#include <map>
#include <string>

#include "ui-toolkit-gallery/gallery.hpp"

namespace zelo_kit::gallery {

// The kit's dialogs over a busy window: "dialogs" switches dialog (Ctrl+A About, Ctrl+U
// unsaved changes, Ctrl+K shortcuts, Ctrl+M modal with toast), appearance (Ctrl+T) and
// language (Ctrl+L: English, German, Japanese) under the script; "dialog-flow" opens the unsaved-changes dialog from a
// button and logs focus, choices and clicks on the widgets beneath.
std::map<std::string, ui_toolkit::gallery::SceneFactory> dialog_scenes();

}  // namespace zelo_kit::gallery
