/*
 * Reduces one magnitude spectrum to a tuning offset or a 12-class pitch profile. A per-bin
 * function first maps a bin to its deviation or pitch class, and a shared accumulator then sums
 * the nonnegative magnitudes under that mapping. The plain helpers work the mapping out as they
 * go; the map classes store it at construction and hand the same accumulators a table lookup. Both
 * routes therefore add the same floats in the same order, which is what keeps their results equal.
 */
#include "spectrum-core/chroma_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fft-core/mel_bands.hpp"

namespace spectrum_core::chroma {
namespace {

using fft_core::mel::bin_frequency;
using fft_core::mel::degenerate_spectrum;
using fft_core::mel::epsilon;
using fft_core::mel::nonnegative;

// One unit is a semitone and whole numbers are the grid pitches: 440 Hz gives 69, 880 Hz gives 12
// * 1 + 69 = 81.
float midi_number(float hz) { return 12.0f * std::log2(hz / 440.0f) + 69.0f; }

// Float to int as a saturating cast: NaN gives 0, out-of-range values the nearest limit.
std::int32_t saturating_int(float v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    // The int32 maximum rounds up to 2^31 as a float, so the test must be >= to keep exactly 2^31
    // away from the cast, which would be undefined for it.
    if (v >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Cents from the nearest pitch of bin k, or NaN outside 50-5000 Hz (and for DC).
float deviation_of_bin(std::size_t k, std::uint32_t sample_rate, std::uint64_t fft_size) {
    const float hz = bin_frequency(k, sample_rate, fft_size);
    // The range test is negated so that a NaN frequency is excluded as well.
    if (k == 0 || !(hz >= 50.0f && hz <= 5000.0f)) return std::numeric_limits<float>::quiet_NaN();
    const float x = midi_number(hz);
    // For example 448 Hz is 69.312, so +31.2 cents; 458 Hz is 69.694, which rounds up to 70 and
    // gives -30.6.
    return (x - std::round(x)) * 100.0f;  // std::round takes halves away from zero
}

int pitch_class_of_bin(std::size_t k, std::uint32_t sample_rate, std::uint64_t fft_size, float low_hz, float high_hz) {
    const float hz = bin_frequency(k, sample_rate, fft_size);
    // Bin 0 is refused even when low_hz is 0, because log2 of 0 Hz has no finite value.
    if (k == 0 || !(hz >= low_hz && hz <= high_hz)) return -1;
    const std::int32_t note = saturating_int(std::round(midi_number(hz)));
    // Notes are negative below about 8 Hz and % keeps the sign, so 12 is added before the second
    // %: note -1 gives 11. Note 69 gives 9, the A counted from C.
    return ((note % 12) + 12) % 12;
}

template <typename DeviationOf>
std::optional<float> weighted_offset(std::span<const float> magnitudes, DeviationOf deviation_of) {
    float weighted = 0.0f;
    float total = 0.0f;
    for (std::size_t k = 1; k < magnitudes.size(); ++k) {
        const float deviation = deviation_of(k);
        // Only NaN differs from itself; without this skip a single excluded bin would turn the
        // weighted sum into NaN.
        if (deviation != deviation) continue;
        const float weight = nonnegative(magnitudes[k]);
        weighted += deviation * weight;
        total += weight;
    }
    if (total <= epsilon) return std::nullopt;
    // A mean of values within +-50 stays there, so the clamp only absorbs float rounding.
    return std::clamp(weighted / total, -50.0f, 50.0f);
}

template <typename ClassOf>
Chroma summed_classes(std::span<const float> magnitudes, ClassOf class_of) {
    Chroma chroma{};
    for (std::size_t k = 1; k < magnitudes.size(); ++k)
        if (const int c = class_of(k); c >= 0) chroma[static_cast<std::size_t>(c)] += nonnegative(magnitudes[k]);
    float sum = 0.0f;
    for (float c : chroma) sum += c;
    // Without enough weight the sums stay undivided, which avoids 0 / 0 on a silent band.
    if (sum > epsilon)
        for (float& c : chroma) c /= sum;
    return chroma;
}

}  // namespace

std::optional<float> tuning_offset_cents(std::span<const float> magnitudes, std::uint32_t sample_rate,
                                         std::uint64_t fft_size) {
    if (degenerate_spectrum(magnitudes.size(), sample_rate, fft_size)) return std::nullopt;
    return weighted_offset(magnitudes, [&](std::size_t k) { return deviation_of_bin(k, sample_rate, fft_size); });
}

Chroma band_chroma(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size,
                   float low_hz, float high_hz) {
    if (degenerate_spectrum(magnitudes.size(), sample_rate, fft_size)) return Chroma{};
    return summed_classes(magnitudes,
                          [&](std::size_t k) { return pitch_class_of_bin(k, sample_rate, fft_size, low_hz, high_hz); });
}

TuningMap::TuningMap(std::size_t bin_count, std::uint32_t sample_rate, std::uint64_t fft_size)
    : deviation_(bin_count, std::numeric_limits<float>::quiet_NaN()), sample_rate_(sample_rate), fft_size_(fft_size) {
    // For a degenerate shape the table keeps its NaN marks, and offset_cents repeats the check
    // before reading it.
    if (degenerate_spectrum(bin_count, sample_rate, fft_size)) return;
    for (std::size_t k = 0; k < bin_count; ++k) deviation_[k] = deviation_of_bin(k, sample_rate, fft_size);
}

std::optional<float> TuningMap::offset_cents(std::span<const float> magnitudes) const {
    // The table has one entry per bin of the planned shape, so another length must not index it.
    if (magnitudes.size() != deviation_.size()) return tuning_offset_cents(magnitudes, sample_rate_, fft_size_);
    if (degenerate_spectrum(magnitudes.size(), sample_rate_, fft_size_)) return std::nullopt;
    return weighted_offset(magnitudes, [&](std::size_t k) { return deviation_[k]; });
}

BandChromaMap::BandChromaMap(std::size_t bin_count, std::uint32_t sample_rate, std::uint64_t fft_size, float low_hz,
                             float high_hz)
    : pitch_class_(bin_count, -1), sample_rate_(sample_rate), fft_size_(fft_size), low_hz_(low_hz), high_hz_(high_hz) {
    if (degenerate_spectrum(bin_count, sample_rate, fft_size)) return;
    for (std::size_t k = 0; k < bin_count; ++k)
        pitch_class_[k] = static_cast<std::int8_t>(pitch_class_of_bin(k, sample_rate, fft_size, low_hz, high_hz));
}

Chroma BandChromaMap::chroma(std::span<const float> magnitudes) const {
    if (magnitudes.size() != pitch_class_.size())
        return band_chroma(magnitudes, sample_rate_, fft_size_, low_hz_, high_hz_);
    if (degenerate_spectrum(magnitudes.size(), sample_rate_, fft_size_)) return Chroma{};
    // The stored -1 widens to int unchanged, so summed_classes skips the bin just as it does on
    // the plain route.
    return summed_classes(magnitudes, [&](std::size_t k) { return int{pitch_class_[k]}; });
}

}  // namespace spectrum_core::chroma
