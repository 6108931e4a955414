/*
 * Runs the gallery over the merged scene map, dialogs included.
 */
#include "scenes.hpp"

int main(int argc, char** argv) { return ui_toolkit::gallery::run_gallery(argc, argv, zelo_kit::gallery::scenes()); }
