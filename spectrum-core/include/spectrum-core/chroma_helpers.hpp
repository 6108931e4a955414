#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Pitch helpers over one magnitude spectrum (bin k at k * rate / fft_size Hz), against the
// equal-tempered grid with A4 = 440 Hz.
namespace spectrum_core::chroma {

using Chroma = std::array<float, 12>;  // index 0 = C

// Magnitude-weighted mean distance in cents of the bins between 50 and 5000 Hz from their
// nearest pitch, within +-50; none without weight there.
std::optional<float> tuning_offset_cents(std::span<const float> magnitudes, std::uint32_t sample_rate,
                                         std::uint64_t fft_size);

// Magnitudes of the bins within [low_hz, high_hz] summed per nearest pitch class and
// normalised to sum 1 (all 0 when there is nothing).
Chroma band_chroma(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size,
                   float low_hz, float high_hz);

// The per-bin pitch arithmetic of the two helpers done once for one (bin count, rate, FFT
// size), for callers that reduce many spectra of one shape; the results are the same.
// Spectra of another bin count fall back to the plain helpers.
class TuningMap {
public:
    TuningMap(std::size_t bin_count, std::uint32_t sample_rate, std::uint64_t fft_size);
    std::optional<float> offset_cents(std::span<const float> magnitudes) const;

private:
    std::vector<float> deviation_;  // cents per bin, NaN where the bin does not count
    std::uint32_t sample_rate_;
    std::uint64_t fft_size_;
};

class BandChromaMap {
public:
    BandChromaMap(std::size_t bin_count, std::uint32_t sample_rate, std::uint64_t fft_size, float low_hz,
                  float high_hz);
    Chroma chroma(std::span<const float> magnitudes) const;

private:
    std::vector<std::int8_t> pitch_class_;  // -1 where the bin does not count
    std::uint32_t sample_rate_;
    std::uint64_t fft_size_;
    float low_hz_;
    float high_hz_;
};

}  // namespace spectrum_core::chroma

namespace spectrum_core {
using chroma::band_chroma;
using chroma::BandChromaMap;
using chroma::TuningMap;
using chroma::Chroma;
using chroma::tuning_offset_cents;
}  // namespace spectrum_core
