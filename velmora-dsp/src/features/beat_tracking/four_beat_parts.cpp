/*
 * Folds a per-beat series onto four positions by index modulo four, then measures from the four
 * averages how much repeats every four beats, every two, or stands alone.
 */
#include "features/beat_tracking/four_beat_parts.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora_dsp::features::beat_tracking::meter {

namespace {

// Fewer tracked beats than this at each position say nothing.
constexpr std::size_t beats_per_position = 4;

}  // namespace

FourBeatParts four_beat_parts(std::span<const double> band) {
    FourBeatParts out;
    // At least 16 values, so no count in `n` is zero below.
    if (band.size() < 4 * beats_per_position) return out;
    std::array<double, 4> x{}, n{};
    for (std::size_t i = 0; i < band.size(); ++i) x[i % 4] += band[i], n[i % 4] += 1.0;
    for (std::size_t p = 0; p < 4; ++p) x[p] /= n[p];
    const double mean = (x[0] + x[1] + x[2] + x[3]) / 4.0;
    // Negated so that a NaN mean returns the defaults too.
    if (!(mean > 1e-12)) return out;
    // Unchanged by which position leads: averages 2,0,2,0 give 0 here and 4 in `every_two`;
    // 4,0,0,0 gives 4 in both.
    out.every_four = std::hypot(x[0] - x[2], x[1] - x[3]) / mean;
    out.every_two = std::fabs(x[0] - x[1] + x[2] - x[3]) / mean;
    for (std::size_t p = 1; p < 4; ++p)
        if (x[p] > x[out.strongest]) out.strongest = p;
    double second = 0.0;
    for (std::size_t p = 0; p < 4; ++p)
        if (p != out.strongest) second = std::max(second, x[p]);
    // Tied leaders give 0.
    out.standout = (x[out.strongest] - second) / mean;
    return out;
}

}  // namespace velmora_dsp::features::beat_tracking::meter
