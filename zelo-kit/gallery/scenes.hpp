#pragma once

#include <map>
#include <string>

#include "ui-toolkit-gallery/gallery.hpp"

namespace zelo_kit::gallery {

std::map<std::string, ui_toolkit::gallery::SceneFactory> scenes();

// The stress scene's content (also measured by the benchmark): 200 buttons with shadows,
// 100 vector paths, 300 text labels.
void stress_ui(ui_toolkit::Context& ctx);

}  // namespace zelo_kit::gallery
