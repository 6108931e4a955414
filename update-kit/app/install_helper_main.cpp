/*
 * Runs the install helper on the command line with the built-in signing key.
 */
#include "update-kit/release/install_helper.hpp"
#include "update-kit/release/signature.hpp"

int main(int argc, char** argv) {
    return update_kit::release::helper::run_install_helper(argc, argv, update_kit::release::built_in_signing_key());
}
