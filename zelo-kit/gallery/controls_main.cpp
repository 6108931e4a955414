/*
 * Starts the gallery with the control scenes and returns its result.
 */
#include "control_scenes.hpp"

int main(int argc, char** argv) { return ui_toolkit::gallery::run_gallery(argc, argv, zelo_kit::gallery::control_scenes()); }
