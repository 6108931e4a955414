#include "murrel-quindle-engine/service/transcribe/postprocess/upper_strike.hpp"

#include <array>
#include <tuple>

namespace murrel_quindle_engine::service::transcribe::postprocess {

namespace {

constexpr double reach_s = 0.030;
constexpr int lowest_upper = 3, highest_upper = 8;
constexpr double highest_hz = 2500.0;
// Some struck strings (a slapped one above all) leap 9 dB at the fundamental in 10 ms and barely
// brighten; no drum under a held note lifts the fundamental that sharply.
constexpr float leaping_fundamental = 2.0f;
// A drum lifts the lowest two harmonics 4 dB or more and the upper ones less than half as much; a
// sustained synth re-triggered (no release) lifts them all a little, or its upper ones later.
constexpr float least_low_rise = 1.0f, least_share = 0.5f;

}  // namespace

UpperHarmonics upper_harmonics(int pitch) noexcept {
    const double f0 = pitch_frequency(pitch);
    UpperHarmonics out;
    static_assert(std::tuple_size_v<decltype(out.hz)> == highest_upper - lowest_upper + 1);
    for (int h = lowest_upper; h <= highest_upper && h * f0 <= highest_hz; ++h) out.hz[out.count++] = h * f0;
    return out;
}

std::optional<EnergyRise> upper_harmonics_rise(HarmonicEnergy& energy, double start, int pitch) {
    const UpperHarmonics upper = upper_harmonics(pitch);
    if (upper.count == 0) return std::nullopt;
    return steepest_rise(energy, start - reach_s, start + reach_s, upper.frequencies());
}

bool upper_harmonics_struck(HarmonicEnergy& energy, double start, int pitch, float least_rise) {
    // A pitch too high to have upper harmonics in reach has nothing to say against a strike.
    if (upper_harmonics(pitch).count == 0) return true;
    const auto rise = upper_harmonics_rise(energy, start, pitch);
    if (!rise || rise->size >= least_rise) return true;
    const double f0 = pitch_frequency(pitch);
    const double fundamental[] = {f0};
    const auto own = steepest_rise(energy, start - reach_s, start + reach_s, fundamental);
    if (own && own->size >= leaping_fundamental) return true;
    const double lowest[] = {f0, 2.0 * f0};
    const auto low = steepest_rise(energy, start - reach_s, start + reach_s, lowest);
    return !low || low->size < least_low_rise || rise->size >= least_share * low->size;
}

}  // namespace murrel_quindle_engine::service::transcribe::postprocess
