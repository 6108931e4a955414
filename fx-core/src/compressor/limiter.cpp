/*
 * Keeps stereo peaks under a ceiling with one gain shared by both channels, so the stereo image
 * does not shift. limit_frame drops the gain at once on a peak, holds it, then releases it towards
 * unity. The adaptive follower rises with sustained reduction and moves the release rate towards
 * the slow coefficient, whose time is six times longer.
 */
#include "fx-core/compressor/limiter.hpp"

#include <algorithm>
#include <cmath>

#include "fx-core/finite.hpp"

namespace fx_core::compressor::limiter {

PeakLimiter new_peak_limiter(float sample_rate) {
    PeakLimiter l;
    l.sample_rate = std::isfinite(sample_rate) && sample_rate >= 1.0f ? sample_rate : 48000.0f;
    configure_limiter(l, 0.95f, 60.0f);
    return l;
}

void configure_limiter(PeakLimiter& l, float ceiling, float release_ms) {
    l.ceiling = clamp_finite(ceiling, 0.95f, 0.01f, 1.0f);
    const float release = clamp_finite(release_ms, 60.0f, 1.0f, 5000.0f);
    l.release_coefficient = 1.0f - std::exp(-1.0f / (release * l.sample_rate / 1000.0f));
    l.slow_release_coefficient = 1.0f - std::exp(-1.0f / (6.0f * release * l.sample_rate / 1000.0f));
}

std::pair<float, float> limit_frame(PeakLimiter& l, float left, float right) {
    left = finite_or(left, 0.0f);
    right = finite_or(right, 0.0f);
    const float c = l.ceiling;
    const float peak = std::max(std::fabs(left), std::fabs(right));
    // The gain this frame allows: a ceiling of 0.95 and a peak of 1.9 give 0.5, while quieter
    // frames give exactly 1.
    const float e = c / std::max(c, peak);
    if (l.adaptive_amount > 0.0f)
        l.adaptive_follower += (std::min(2.0f * (1.0f - e), 1.0f) - l.adaptive_follower) * l.adaptive_coefficient;
    if (e < 1.0f && l.gain >= e) {
        l.gain = e;
        l.hold_counter = l.hold_length;
    } else if (l.hold_counter > 0) {
        --l.hold_counter;
    } else {
        const float k = l.release_coefficient +
                        (l.slow_release_coefficient - l.release_coefficient) * l.adaptive_amount * l.adaptive_follower;
        // Capping at e stops the release from overshooting what the present peak permits.
        const float released = std::min(e, l.gain + (1.0f - l.gain) * k);
        // Rounding stalls the release about 1.4e-5 short of unity; a stalled step arrives.
        l.gain = released == l.gain && e == 1.0f ? 1.0f : released;
    }
    if (e == 1.0f && l.gain > 0.999999f) l.gain = 1.0f;
    return {std::clamp(left * l.gain, -c, c), std::clamp(right * l.gain, -c, c)};
}

}  // namespace fx_core::compressor::limiter
