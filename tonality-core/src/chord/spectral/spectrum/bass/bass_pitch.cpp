/*
 * Decides whether a spectral bin is a credible bass note and returns its pitch class, or nothing
 * at the first test it fails. The tests cover persistence, tuning, prominence over nearby bins and
 * strength within the surrounding octave. Most are written as negated comparisons so that NaN
 * fails them.
 */
#include <algorithm>
#include <cmath>

#include "float_math.hpp"
#include "tonality-core/chord/spectral/peak_evidence.hpp"

namespace tonality_core::chord::spectral {

using detail::epsilon;

std::optional<std::uint8_t> bass_pitch(std::span<const float> persistent, std::span<const float> magnitudes,
                                       std::size_t bin, float frequency, float bin_hz, float tuning_cents) {
    const std::size_t len = magnitudes.size();
    // Both neighbours of the bin are read below, so edge bins are refused.
    if (bin == 0 || bin + 1 >= len || persistent.size() != len) return std::nullopt;
    const float s = magnitudes[bin];
    if (!(s > epsilon)) return std::nullopt;
    if (!(persistent[bin] >= 0.1f * s)) return std::nullopt;
    const float m = detail::midi_pitch(frequency, tuning_cents);
    const float nearest = std::round(m);
    if (!(std::fabs(m - nearest) <= 0.3f)) return std::nullopt;

    // Local median over at most nine bins.
    std::array<std::int32_t, 9> local{};
    std::size_t count = 0;
    // Near an edge the window shrinks: bin 2 of a long spectrum uses bins 0 to 6, and the median
    // is the fourth of seven.
    const std::size_t lo = bin >= 4 ? bin - 4 : 0;
    const std::size_t hi = std::min(bin + 4, len - 1);
    for (std::size_t k = lo; k <= hi; ++k) local[count++] = detail::total_key(magnitudes[k]);
    std::sort(local.begin(), local.begin() + static_cast<std::ptrdiff_t>(count));
    if (!(s >= 4.0f * detail::from_total_key(local[count / 2]))) return std::nullopt;

    // Neighbours of 4 and 9 have a geometric mean of 6, so the bin needs at least 9.6.
    if (!(s >= 1.6f * std::sqrt(magnitudes[bin - 1] * magnitudes[bin + 1]))) return std::nullopt;

    // Half an octave each way.
    constexpr float sqrt2 = 1.4142135f;
    const std::uint64_t from = detail::to_index(std::floor(frequency / sqrt2 / bin_hz));
    const std::uint64_t to = std::min<std::uint64_t>(detail::to_index(std::ceil(frequency * sqrt2 / bin_hz)), len - 1);
    float neighbourhood = 0.0f;
    for (std::uint64_t k = from; k <= to; ++k) neighbourhood = detail::fmax(neighbourhood, persistent[k]);
    if (!(persistent[bin] >= 0.035f * neighbourhood)) return std::nullopt;

    return detail::pitch_class(detail::to_i32(nearest));
}

}  // namespace tonality_core::chord::spectral
