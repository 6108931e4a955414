#include "murrel-quindle-engine/service/transcribe/postprocess/drum_lift.hpp"

#include <algorithm>
#include <limits>

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

constexpr float most_release = 0.58f;  // natural logs: about 2.5 dB
// The string struck again sounds at harmonics 3-6 too: over 10 ms they rise 5 dB, or 11 dB
// inside a note the network heard whole.
constexpr float most_upper_rise = 1.1f, most_upper_rise_heard_whole = 2.5f;
constexpr double upper_reach_s = 0.030;
constexpr float least_fall_back = 0.45f;  // about 2 dB
constexpr double step_s = 0.020;
constexpr int lift_steps = 3;  // 0-60 ms
constexpr int settled_from = 3, settled_to = 8;  // 60-160 ms

}  // namespace

bool drum_lift_falls_back(HarmonicEnergy& energy, double start, int pitch, bool heard_whole) {
    if (release_depth(energy, start, pitch) >= most_release) return false;
    const double f0 = pitch_frequency(pitch);
    const double upper[] = {3.0 * f0, 4.0 * f0, 5.0 * f0, 6.0 * f0};
    const auto struck = steepest_rise(energy, start - upper_reach_s, start + upper_reach_s, upper);
    if (struck && struck->size >= (heard_whole ? most_upper_rise_heard_whole : most_upper_rise)) return false;
    const double fundamental[] = {f0};
    auto level = [&](int step) { return energy.log_energy_at(start + step * step_s, fundamental); };
    float lifted = -std::numeric_limits<float>::infinity();
    for (int k = 0; k <= lift_steps; ++k) lifted = std::max(lifted, level(k));
    float settled = 0.0f;
    for (int k = settled_from; k <= settled_to; ++k) settled += level(k);
    settled /= static_cast<float>(settled_to - settled_from + 1);
    return lifted - settled > least_fall_back;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
