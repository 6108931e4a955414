#include "murrel-quindle-engine/service/transcribe/postprocess/drum_between.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <span>

#include "service/transcribe/activation_window.hpp"

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

constexpr float clear_onset = 0.65f;
constexpr std::uint64_t onset_radius_ms = 40;
constexpr float most_release = 0.46f;  // natural log: 2 dB
// Where the string was not let go at all, the drum need not ring on.
constexpr float no_release = 0.32f;  // 1.4 dB
constexpr double before_s = 0.070, after_s = 0.060, later_s = 0.100;
constexpr double highest_hz = 1200.0;
constexpr int most_harmonics = 10;
constexpr float least_excess = 1.15f;  // natural log: 5 dB
constexpr float least_later_excess = 0.92f;  // 4 dB
// A string struck out of its own silence leaps at the fundamental; no drum on a ringing string does.
constexpr float most_fundamental_leap = 2.76f;  // natural log over 10 ms: 12 dB
constexpr double leap_reach_s = 0.030;

}  // namespace

bool drum_between_harmonics(const pitch_core::transcription::basic_pitch::BasicPitchActivations& activations,
                            HarmonicEnergy& energy, HarmonicEnergy& fine, double start, int pitch) {
    const auto at_ms = static_cast<std::uint64_t>(std::llround(std::max(start, 0.0) * 1000.0));
    if (peak_activation_around(activations.onsets, at_ms, onset_radius_ms, pitch, pitch) >= clear_onset) return false;
    const float release = release_depth(energy, start, pitch);
    if (release >= most_release) return false;
    const double f0 = pitch_frequency(pitch);
    const double fundamental[] = {f0};
    const auto leap = steepest_rise(energy, start - leap_reach_s, start + leap_reach_s, fundamental);
    if (leap && leap->size >= most_fundamental_leap) return false;
    std::array<double, most_harmonics> on{}, between{};
    std::size_t n = 0;
    for (int h = 1; h <= most_harmonics && (h + 0.5) * f0 <= highest_hz; ++h, ++n) {
        on[n] = h * f0;
        between[n] = (h + 0.5) * f0;
    }
    if (n == 0) return false;
    const std::span<const double> on_span(on.data(), n), between_span(between.data(), n);
    const float on_gain = fine.log_energy_at(start + after_s, on_span) - fine.log_energy_at(start - before_s, on_span);
    const float between_gain =
        fine.log_energy_at(start + after_s, between_span) - fine.log_energy_at(start - before_s, between_span);
    if (between_gain - on_gain < least_excess) return false;
    if (release < no_release) return true;
    // A drum's body still rings 100 ms on; a slapped string's click is over by then.
    const float on_later = fine.log_energy_at(start + later_s, on_span) - fine.log_energy_at(start - before_s, on_span);
    const float between_later =
        fine.log_energy_at(start + later_s, between_span) - fine.log_energy_at(start - before_s, between_span);
    return between_later - on_later >= least_later_excess;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
