#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// What one frame's magnitude and sustained spectra say: pitch classes, bass and monophony.
namespace tonality_core::chord::spectral {

struct SpectralPeak {
    float frequency = 0.0f;  // Hz, parabolically interpolated
    float weight = 0.0f;     // ranking value
    float amplitude = 0.0f;  // spectral value at the peak; remaining weight while chroma is gathered
    friend bool operator==(const SpectralPeak&, const SpectralPeak&) = default;
};

struct PeakEvidence {
    std::array<float, 12> chroma{};  // sum 1 or all zero
    std::array<float, 12> bass{};    // one-hot or all zero
    // The chroma above the bass register, louder and quieter peaks closer together: what the
    // chord instruments play over a loud bass. Sum 1 or all zero.
    std::array<float, 12> treble{};
    float treble_level = 0.0f;  // the treble's sum before it was scaled to 1
    bool single_note = false;
    friend bool operator==(const PeakEvidence&, const PeakEvidence&) = default;
};

// The largest peak list kept per spectrum.
inline constexpr std::size_t max_peaks = 128;

PeakEvidence peak_evidence(std::span<const float> persistent, std::span<const float> magnitudes,
                           std::uint32_t sample_rate, std::uint64_t fft_size, float tuning_cents);

// Pitch class of a low peak when it looks like a sustained, well-tuned, isolated bass note.
std::optional<std::uint8_t> bass_pitch(std::span<const float> persistent, std::span<const float> magnitudes,
                                       std::size_t bin, float frequency, float bin_hz, float tuning_cents);

// `peaks` in ascending frequency; `largest` is the largest value of their spectrum.
bool is_single_note(std::span<const SpectralPeak> peaks, float largest);

// Decay of the 2nd and 3rd harmonics against the fundamental: h[k] ~ h[1] / k^alpha, alpha in
// [0, 3]; none when neither harmonic reaches `threshold`. `harmonics[k]` is harmonic k (1-based).
std::optional<float> harmonic_decay_exponent(const std::array<float, 17>& harmonics, float threshold);

}  // namespace tonality_core::chord::spectral
