#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Measures of one magnitude spectrum. `fft_size` is the transform length that produced it
// (bin k stands for k * rate / fft_size Hz), not the number of magnitudes. Degenerate input
// (no bins, zero rate or size, silence) gives 0, never an error.
namespace fft_core::mel {

inline constexpr float epsilon = 1.1920929e-7f;  // 2^-23
inline constexpr std::size_t mel_band_count = 16;
using MelBands = std::array<float, mel_band_count>;

// Centre of bin k, (k * rate) / fft_size, in single precision.
inline float bin_frequency(std::size_t k, std::uint32_t sample_rate, std::uint64_t fft_size) noexcept {
    return static_cast<float>(k) * static_cast<float>(sample_rate) / static_cast<float>(fft_size);
}

// The larger of two values, a NaN passed over (as std::fmax, but inlined in hot loops).
inline float max_number(float a, float b) noexcept {
    if (a != a) return b;
    return a < b ? b : a;
}

// max(x, 0) with a NaN giving 0, without a branch (the compiler will not pick maxss itself).
inline float nonnegative(float x) noexcept {
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(x), _mm_setzero_ps()));
#else
    return x > 0.0f ? x : 0.0f;
#endif
}

// The spectra every measure gives up on: no bins, no rate or no transform size.
inline bool degenerate_spectrum(std::size_t bins, std::uint32_t sample_rate, std::uint64_t fft_size) noexcept {
    return sample_rate == 0 || bins == 0 || fft_size == 0;
}

// 16 rectangular mel bands from 30 Hz to min(rate / 2, 16 kHz): sums of linear magnitudes,
// then ln(1 + band / strongest + 1e-6) so the strongest band reads about 0.693.
MelBands mel_band_energies(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size);

// Frequency of the first bin where the cumulative power reaches `fraction` of the total.
float spectral_rolloff(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size,
                       float fraction);

// Magnitude-weighted mean bin frequency.
float spectral_centroid(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size);

// Share of the power between 20 Hz and `split_hz`, in [0, 1].
float low_band_ratio(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size,
                     float split_hz);

// Bin-to-band assignment of mel_band_energies for one (bin count, rate, FFT size), for
// callers that reduce many spectra of one shape; the summary it gives is the same.
class MelBandMap {
public:
    MelBandMap(std::size_t bin_count, std::uint32_t sample_rate, std::uint64_t fft_size);
    std::size_t bin_count() const noexcept { return bands_.size(); }
    // Spectra of another bin count are summarised by mel_band_energies.
    MelBands energies(std::span<const float> magnitudes) const;

private:
    std::vector<std::int8_t> bands_;  // band of each bin, -1 where the bin does not count
    std::uint32_t sample_rate_;
    std::uint64_t fft_size_;
};

}  // namespace fft_core::mel

namespace fft_core {
using mel::low_band_ratio;
using mel::mel_band_energies;
using mel::MelBands;
using mel::spectral_centroid;
using mel::spectral_rolloff;
}  // namespace fft_core
