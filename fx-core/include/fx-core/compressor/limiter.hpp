#pragma once

#include <cstdint>
#include <utility>

// Brick-wall stereo limiter: instant attack, hold, release toward unity (optionally slower
// after heavy limiting). The output never exceeds the ceiling.
namespace fx_core::compressor::limiter {

struct PeakLimiter {
    float sample_rate = 48000.0f;
    float ceiling = 0.95f;  // linear, [0.01, 1]
    float release_coefficient = 0.0f;
    float slow_release_coefficient = 0.0f;
    std::uint32_t hold_length = 0;  // samples
    float adaptive_amount = 0.0f;   // 0 = plain release
    float adaptive_coefficient = 0.0f;
    float adaptive_follower = 0.0f;
    std::uint32_t hold_counter = 0;
    float gain = 1.0f;
};

// At unity gain, no hold, no adaptive release; ceiling 0.95 and release 60 ms.
PeakLimiter new_peak_limiter(float sample_rate);
// Ceiling within [0.01, 1] (0.95 when not finite), release within [1, 5000] ms (60).
void configure_limiter(PeakLimiter& limiter, float ceiling, float release_ms);
// Non-finite samples count as 0.
std::pair<float, float> limit_frame(PeakLimiter& limiter, float left, float right);

}  // namespace fx_core::compressor::limiter

namespace fx_core {
using compressor::limiter::configure_limiter;
using compressor::limiter::limit_frame;
using compressor::limiter::new_peak_limiter;
using compressor::limiter::PeakLimiter;
}  // namespace fx_core
