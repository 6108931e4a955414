// Gallery scenes of the kit's surfaces, cards, dialog widgets, window chrome, status bar,
// mixer strips and the dialog content bodies, each in light and dark.
#include <cstdio>
#include <memory>
#include <string>

#include "surface_scene_parts.hpp"

int main(int argc, char** argv) { return ui_toolkit::gallery::run_gallery(argc, argv, zelo_kit::gallery::surface_scenes()); }
