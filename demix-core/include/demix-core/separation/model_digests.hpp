#pragma once

#include <string_view>

namespace demix_core::separation {

// SHA-256 each specialist's model file must have; set when building (MQ_HTDEMUCS_FT_*_SHA256).
std::string_view drums_specialist_sha256();
std::string_view bass_specialist_sha256();

}  // namespace demix_core::separation
