/*
 * Builds the filter table of the resampler: for each phase, a sinc shaped by a squared
 * Blackman-Harris window, scaled to unit sum.
 */
#include "sinc_table.hpp"

#include <cmath>
#include <numbers>

namespace resample_core::engine {
namespace {

double blackman_harris(double t) {  // t in [0, 1]
    constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
    const double w = 2.0 * std::numbers::pi * t;
    return a0 - a1 * std::cos(w) + a2 * std::cos(2.0 * w) - a3 * std::cos(3.0 * w);
}

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

}  // namespace

std::vector<float> make_sinc_table(std::size_t taps, std::size_t phases, double cutoff) {
    std::vector<float> table((phases + 1) * taps);
    const double half = static_cast<double>(taps) / 2.0;
    std::vector<double> row(taps);
    // The extra row at p = phases lets the last phase be blended with a right-hand neighbour.
    for (std::size_t p = 0; p <= phases; ++p) {
        double sum = 0.0;
        for (std::size_t i = 0; i < taps; ++i) {
            const double x = half - 1.0 - static_cast<double>(i) + static_cast<double>(p) / static_cast<double>(phases);
            // Here x runs from -half to half, which maps onto the window's range of 0 to 1.
            const double w = blackman_harris((x + half) / static_cast<double>(taps));
            row[i] = w * w * sinc(cutoff * x);
            sum += row[i];
        }
        // Dividing by the row's own sum keeps a constant signal at its level in every phase.
        for (std::size_t i = 0; i < taps; ++i) table[p * taps + i] = static_cast<float>(row[i] / sum);
    }
    return table;
}

}  // namespace resample_core::engine
