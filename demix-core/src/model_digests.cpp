/*
 * Supplies the expected SHA-256 text for the drums and bass specialist models.
 */
#include "demix-core/separation/model_digests.hpp"

namespace demix_core::separation {

std::string_view drums_specialist_sha256() { return MQ_HTDEMUCS_FT_DRUMS_SHA256; }
std::string_view bass_specialist_sha256() { return MQ_HTDEMUCS_FT_BASS_SHA256; }

}  // namespace demix_core::separation
