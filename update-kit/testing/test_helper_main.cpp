// The install helper as the tests run it: it trusts the key the test made, given as 64 hex
// digits in UPDATE_TEST_TRUSTED_KEY, instead of the build's release key.
#include <cstdlib>

#include "update-kit/release/install_helper.hpp"
#include "update-kit/release/signature.hpp"

int main(int argc, char** argv) {
    const char* key = std::getenv("UPDATE_TEST_TRUSTED_KEY");
    return update_kit::release::helper::run_install_helper(
        argc, argv, key ? update_kit::release::parse_public_key_hex(key) : std::nullopt);
}
