/*
 * Refuses decode limits that would shut out every input.
 */
#include "codec-core/decode_limits.hpp"

namespace codec_core::audio::decode {

std::expected<void, CodecError> validate_decode_limits(const DecodeLimits& limits) {
    // max_sample_rate needs no zero test: it may not be below the minimum, which is at least 1.
    // Equal rates are allowed.
    const bool valid = limits.max_encoded_bytes != 0 && limits.max_channels != 0 && limits.max_duration_secs != 0 &&
                       limits.max_frames != 0 && limits.max_samples != 0 && limits.min_sample_rate >= 1 &&
                       limits.min_sample_rate <= limits.max_sample_rate;
    if (!valid) {
        return std::unexpected(
            CodecError::invalid_input("audio decode limits must be non-zero and have an ordered sample-rate range"));
    }
    return {};
}

}  // namespace codec_core::audio::decode
