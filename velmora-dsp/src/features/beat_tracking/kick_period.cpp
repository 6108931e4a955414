#include "features/beat_tracking/kick_period.hpp"

#include <array>
#include <cmath>

namespace velmora_dsp::features::beat_tracking::meter {

namespace {

// The low band's mean at each position of four tracked beats splits into a part repeating every
// four beats and one repeating every two. The first this share of the mean or more, and this
// many times the second, is a kick once in four beats: none of the 300 rendered grid songs read
// at their own tempo (four sound fonts) reaches both, 29 of the 93 read at twice it do. A bass
// root or the keys' strike on beat 1 alone gives a part every four beats too, mostly beside the
// kick's alternation every two (4 of about 540 note-set mixes at their own tempo reach both;
// the caller asks the chords).
constexpr double four_beat_share = 0.75, over_two_beat = 3.0;
// Fewer tracked beats than this at each position say nothing.
constexpr std::size_t beats_per_position = 4;

}  // namespace

KickPeriod kick_period(std::span<const double> low) {
    KickPeriod out;
    if (low.size() < 4 * beats_per_position) return out;
    std::array<double, 4> x{}, n{};
    for (std::size_t i = 0; i < low.size(); ++i) x[i % 4] += low[i], n[i % 4] += 1.0;
    for (std::size_t p = 0; p < 4; ++p) x[p] /= n[p];
    const double mean = (x[0] + x[1] + x[2] + x[3]) / 4.0;
    if (!(mean > 1e-12)) return out;
    const double every_four = std::hypot(x[0] - x[2], x[1] - x[3]);
    const double every_two = std::fabs(x[0] - x[1] + x[2] - x[3]);
    out.one_in_four = every_four >= four_beat_share * mean && every_four >= over_two_beat * every_two;
    return out;
}

}  // namespace velmora_dsp::features::beat_tracking::meter
