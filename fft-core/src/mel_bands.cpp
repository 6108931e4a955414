/*
 * Reduces a magnitude spectrum to a set of mel band levels and to single figures for rolloff,
 * centroid and low-frequency share. For the bands, a MelScale is derived from the rate and FFT
 * size, band_of_bin turns each bin into a band or -1, and summarise adds up the bins and scales
 * the result. MelBandMap stores the bin-to-band step once so that repeated spectra skip a
 * logarithm per bin, and it ends in the same summarise. The public measures return zero early when
 * degenerate_spectrum rejects their input.
 */
#include "fft-core/mel_bands.hpp"

#include <algorithm>
#include <cmath>

namespace fft_core::mel {
namespace {

// Equals mel_of(30.0f) and belongs with the 30 Hz test in band_of_bin; changing one without the
// other shifts the lowest band.
constexpr float mel_of_30_hz = 47.293438f;

float mel_of(float hz) { return 2595.0f * std::log10(1.0f + hz / 700.0f); }

struct MelScale {
    float bin_width;
    float upper_hz;
    float span;
};

MelScale mel_scale(std::uint32_t sample_rate, std::uint64_t fft_size) {
    const float rate = static_cast<float>(sample_rate);
    // The top edge is half the rate, capped at 16000 Hz: 22050 gives 11025, 44100 gives 16000. The
    // floor of 31 keeps it above the 30 Hz lower edge, so the span stays positive at tiny rates.
    const float upper = std::fmax(std::fmin(0.5f * rate, 16000.0f), 31.0f);
    return {rate / static_cast<float>(fft_size), upper, std::fmax(mel_of(upper) - mel_of_30_hz, epsilon)};
}

int band_of_bin(const MelScale& scale, std::size_t k) {
    if (k == 0) return -1;  // DC never counts
    const float hz = static_cast<float>(k) * scale.bin_width;
    // Written as a negated range so that a NaN frequency is left out too.
    if (!(hz >= 30.0f && hz <= scale.upper_hz)) return -1;
    // A bin right on the top edge works out at 16, which the clamp puts back into band 15.
    const float band = std::floor(16.0f * (mel_of(hz) - mel_of_30_hz) / scale.span);
    return static_cast<int>(std::clamp(band, 0.0f, 15.0f));
}

// Sums max(magnitude, 0) into the band of each counted bin, then scales to the strongest.
template <typename BandOf>
MelBands summarise(std::span<const float> magnitudes, BandOf band_of) {
    MelBands bands{};
    // Neighbouring bins mostly share a band: keep its running sum in a register while they
    // do. Each band still adds its bins in ascending order, so the sums are unchanged.
    int current = -1;
    float sum = 0.0f;
    for (std::size_t k = 1; k < magnitudes.size(); ++k) {
        const int band = band_of(k);
        if (band < 0) continue;
        if (band != current) {
            if (current >= 0) bands[current] = sum;
            current = band;
            // Loads what the band already holds, so a band met again later continues its sum
            // instead of losing it.
            sum = bands[band];
        }
        sum += nonnegative(magnitudes[k]);
    }
    if (current >= 0) bands[current] = sum;
    float strongest = 0.0f;
    for (float b : bands) strongest = max_number(strongest, b);
    // The strongest band becomes log1p(1 + 1e-6) and an empty one about 1e-6. If nothing rises
    // above epsilon the raw sums stay, so silence gives exact zeros.
    if (strongest > epsilon)
        for (float& b : bands) b = std::log1p(b / strongest + 1e-6f);
    return bands;
}

}  // namespace

MelBands mel_band_energies(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size) {
    if (degenerate_spectrum(magnitudes.size(), sample_rate, fft_size)) return MelBands{};
    const MelScale scale = mel_scale(sample_rate, fft_size);
    return summarise(magnitudes, [&](std::size_t k) { return band_of_bin(scale, k); });
}

MelBandMap::MelBandMap(std::size_t bin_count, std::uint32_t sample_rate, std::uint64_t fft_size)
    : bands_(bin_count, -1), sample_rate_(sample_rate), fft_size_(fft_size) {
    // Leaves each entry at -1, which summarise skips.
    if (degenerate_spectrum(bin_count, sample_rate, fft_size)) return;
    const MelScale scale = mel_scale(sample_rate, fft_size);
    for (std::size_t k = 0; k < bin_count; ++k) bands_[k] = static_cast<std::int8_t>(band_of_bin(scale, k));
}

MelBands MelBandMap::energies(std::span<const float> magnitudes) const {
    // The table fits only spectra with its own bin count; other sizes are worked out afresh from
    // the stored rate and FFT size.
    if (magnitudes.size() != bands_.size()) return mel_band_energies(magnitudes, sample_rate_, fft_size_);
    if (degenerate_spectrum(magnitudes.size(), sample_rate_, fft_size_)) return MelBands{};
    return summarise(magnitudes, [&](std::size_t k) { return int{bands_[k]}; });
}

float spectral_rolloff(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size,
                       float fraction) {
    if (degenerate_spectrum(magnitudes.size(), sample_rate, fft_size)) return 0.0f;
    float total = 0.0f;
    for (float m : magnitudes) total += m * m;
    if (total <= epsilon) return 0.0f;
    // A fraction of 0 or less gives a threshold of 0, which the first bin already meets.
    const float threshold = std::clamp(fraction, 0.0f, 1.0f) * total;
    float running = 0.0f;
    for (std::size_t k = 0; k < magnitudes.size(); ++k) {
        running += magnitudes[k] * magnitudes[k];
        if (running >= threshold) return bin_frequency(k, sample_rate, fft_size);
    }
    // Reached when the comparison never holds, as with NaN magnitudes.
    return static_cast<float>(sample_rate) * 0.5f;
}

float spectral_centroid(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size) {
    if (degenerate_spectrum(magnitudes.size(), sample_rate, fft_size)) return 0.0f;
    float weighted = 0.0f;
    float sum = 0.0f;
    for (std::size_t k = 0; k < magnitudes.size(); ++k) {
        weighted += bin_frequency(k, sample_rate, fft_size) * magnitudes[k];
        sum += magnitudes[k];
    }
    return sum <= epsilon ? 0.0f : weighted / sum;
}

float low_band_ratio(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size,
                     float split_hz) {
    if (degenerate_spectrum(magnitudes.size(), sample_rate, fft_size)) return 0.0f;
    float total = 0.0f;
    float low = 0.0f;
    for (std::size_t k = 0; k < magnitudes.size(); ++k) {
        const float power = magnitudes[k] * magnitudes[k];
        // DC and bins above the split count here but not in low, so they pull the ratio down.
        total += power;
        const float hz = bin_frequency(k, sample_rate, fft_size);
        if (hz >= 20.0f && hz <= split_hz) low += power;
    }
    return total <= epsilon ? 0.0f : std::clamp(low / total, 0.0f, 1.0f);
}

}  // namespace fft_core::mel
