#include "update-kit/release/install_helper.hpp"

int main(int argc, char** argv) { return update_kit::release::helper::run_install_helper(argc, argv); }
