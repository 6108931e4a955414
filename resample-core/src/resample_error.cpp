/*
 * Turns a resampling error into one line of text, by visiting the error's variant with one
 * overload for each kind it can hold.
 */
#include "resample-core/resample_error.hpp"

#include "base-core/number_text.hpp"

namespace resample_core::error {

std::string describe_resample_error(const ResampleError& error) {
    // std::visit needs a call that fits every alternative, so a new kind of error needs an
    // overload here before this compiles.
    struct Text {
        std::string operator()(const ResampleError::UnsupportedSampleRate& e) const {
            return "unsupported sample rate: " + std::to_string(e.rate);
        }
        std::string operator()(const ResampleError::UnsupportedChannelLayout& e) const {
            return "unsupported channel layout: " + e.text;
        }
        std::string operator()(const ResampleError::ResampleFailed& e) const { return "resample failed: " + e.text; }
        std::string operator()(const ResampleError::AllocationFailed& e) const {
            // Callers compute the byte count in 128 bits, for which std::to_string has no
            // overload.
            return "audio allocation failed for " + std::string(e.what) + " (" + base_core::text::u128_text(e.bytes) +
                   " bytes requested)";
        }
        std::string operator()(const ResampleError::BackendUnavailable& e) const {
            return "backend unavailable: " + e.text;
        }
    };
    return std::visit(Text{}, error.value);
}

}  // namespace resample_core::error
