/*
 * Tests whether a peak list can be explained as one note with its harmonics. Each plausible
 * fundamental collects the peaks lying on its harmonic series, and a decay rate fitted to
 * harmonics 2 and 3 predicts how loud the higher ones may be. Strong excess over several pitch
 * classes suggests further notes and rejects that fundamental.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/peak_evidence.hpp"

namespace tonality_core::chord::spectral {
namespace {

// Pitch class of harmonic k above its fundamental, round(12 log2 k) mod 12.
constexpr std::array<std::uint8_t, 17> harmonic_class{0, 0, 0, 7, 0, 4, 7, 10, 0, 2, 4, 6, 7, 8, 10, 11, 0};

// Within 38 cents of harmonic k of f0: the harmonic number, else 0.
int harmonic_number(float frequency, float f0, int highest) {
    const float ratio = frequency / f0;
    const float k = std::round(ratio);
    // Ratios below 0.5 round to 0 and stop here, before the division by k.
    if (!(k >= 1.0f && k <= static_cast<float>(highest))) return 0;
    if (!(std::fabs(1200.0f * std::log2(ratio / k)) < 38.0f)) return 0;
    return static_cast<int>(k);
}

}  // namespace

// Solves h[k] = h[1] / k^a for each usable harmonic and keeps the slower decay. With h[1] = 1,
// h[2] = 0.25 and h[3] = 1/3, the exponents are 2 and 1, so 1 is returned. It is empty if neither
// harmonic reaches the threshold.
std::optional<float> harmonic_decay_exponent(const std::array<float, 17>& h, float threshold) {
    std::optional<float> alpha;
    for (int k = 2; k <= 3; ++k) {
        if (!(h[k] >= threshold)) continue;
        const float a = std::log(h[1] / h[k]) / std::log(static_cast<float>(k));
        alpha = alpha ? detail::fmin(*alpha, a) : a;
    }
    if (alpha) alpha = detail::clamp(*alpha, 0.0f, 3.0f);
    return alpha;
}

bool is_single_note(std::span<const SpectralPeak> peaks, float largest) {
    if (peaks.empty()) return false;
    float total = 0.0f;
    for (const SpectralPeak& p : peaks) total += p.amplitude;
    if (!(total > detail::epsilon)) return false;

    const std::size_t candidates = std::min<std::size_t>(peaks.size(), 8);
    for (std::size_t c = 0; c < candidates; ++c) {
        if (peaks[c].amplitude < 0.08f * largest) continue;
        const float f0 = peaks[c].frequency;
        std::array<float, 17> h{};
        for (const SpectralPeak& q : peaks)
            if (const int k = harmonic_number(q.frequency, f0, 16); k != 0) h[static_cast<std::size_t>(k)] += q.amplitude;
        float explained = 0.0f;
        for (std::size_t k = 1; k <= 16; ++k) explained += h[k];
        if (!(explained / total > 0.88f)) continue;

        const float thr = 0.025f * largest;
        const std::optional<float> alpha = harmonic_decay_exponent(h, thr);
        float residual = 0.0f;
        std::uint16_t marked = 0;
        for (std::size_t k = 4; k <= 16; ++k) {
            const float expected = alpha ? 1.35f * h[1] / std::pow(static_cast<float>(k), *alpha) : 0.0f;
            const float excess = detail::fmax(h[k] - expected - thr, 0.0f);
            // The threshold counts twice: with largest = 1, h[1] = 1 and alpha = 1, harmonic 5
            // must exceed 0.27 + 0.025 + 0.025 = 0.32.
            if (excess > thr) {
                residual += excess;
                marked = static_cast<std::uint16_t>(marked | (1u << harmonic_class[k]));
            }
        }
        // Octave-related harmonics 4, 8 and 16 share class 0, so excess on them alone still passes
        // as one note.
        if (residual <= 0.06f * total || std::popcount(marked) < 2) return true;
    }
    return false;
}

}  // namespace tonality_core::chord::spectral
