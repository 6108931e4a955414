#include "update-kit/release/signature.hpp"

// MQ_UPDATE_PUBLIC_KEY_HEX comes from the build (the CMake option MQ_UPDATE_PUBLIC_KEY); it is
// empty in a build without a release key.
#ifndef MQ_UPDATE_PUBLIC_KEY_HEX
#define MQ_UPDATE_PUBLIC_KEY_HEX ""
#endif

namespace update_kit::release {

std::optional<PublicKey> built_in_signing_key() { return parse_public_key_hex(MQ_UPDATE_PUBLIC_KEY_HEX); }

}  // namespace update_kit::release
