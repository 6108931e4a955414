#include "fft-core/mel_bands.hpp"

#include <algorithm>
#include <cmath>

namespace fft_core::mel {
namespace {

constexpr float mel_of_30_hz = 47.293438f;

float mel_of(float hz) { return 2595.0f * std::log10(1.0f + hz / 700.0f); }

struct MelScale {
    float bin_width;
    float upper_hz;
    float span;
};

MelScale mel_scale(std::uint32_t sample_rate, std::uint64_t fft_size) {
    const float rate = static_cast<float>(sample_rate);
    const float upper = std::fmax(std::fmin(0.5f * rate, 16000.0f), 31.0f);
    return {rate / static_cast<float>(fft_size), upper, std::fmax(mel_of(upper) - mel_of_30_hz, epsilon)};
}

int band_of_bin(const MelScale& scale, std::size_t k) {
    if (k == 0) return -1;  // DC never counts
    const float hz = static_cast<float>(k) * scale.bin_width;
    if (!(hz >= 30.0f && hz <= scale.upper_hz)) return -1;
    const float band = std::floor(16.0f * (mel_of(hz) - mel_of_30_hz) / scale.span);
    return static_cast<int>(std::clamp(band, 0.0f, 15.0f));
}

MelBands normalise(MelBands bands) {
    float strongest = 0.0f;
    for (float b : bands) strongest = std::fmax(strongest, b);
    if (strongest > epsilon)
        for (float& b : bands) b = std::log1p(b / strongest + 1e-6f);
    return bands;
}

bool degenerate(std::size_t bins, std::uint32_t sample_rate, std::uint64_t fft_size) {
    return sample_rate == 0 || bins == 0 || fft_size == 0;
}

float bin_hz(std::size_t k, std::uint32_t sample_rate, std::uint64_t fft_size) {
    return static_cast<float>(k) * static_cast<float>(sample_rate) / static_cast<float>(fft_size);
}

}  // namespace

MelBands mel_band_energies(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size) {
    MelBands bands{};
    if (degenerate(magnitudes.size(), sample_rate, fft_size)) return bands;
    const MelScale scale = mel_scale(sample_rate, fft_size);
    for (std::size_t k = 1; k < magnitudes.size(); ++k)
        if (const int band = band_of_bin(scale, k); band >= 0) bands[band] += std::fmax(magnitudes[k], 0.0f);
    return normalise(bands);
}

MelBandMap::MelBandMap(std::size_t bin_count, std::uint32_t sample_rate, std::uint64_t fft_size)
    : bands_(bin_count, -1), degenerate_(degenerate(bin_count, sample_rate, fft_size)) {
    if (degenerate_) return;
    const MelScale scale = mel_scale(sample_rate, fft_size);
    for (std::size_t k = 0; k < bin_count; ++k) bands_[k] = static_cast<std::int8_t>(band_of_bin(scale, k));
}

MelBands MelBandMap::energies(std::span<const float> magnitudes) const {
    MelBands bands{};
    if (degenerate_ || magnitudes.size() != bands_.size()) return bands;
    for (std::size_t k = 1; k < magnitudes.size(); ++k)
        if (const int band = bands_[k]; band >= 0) bands[band] += std::fmax(magnitudes[k], 0.0f);
    return normalise(bands);
}

float spectral_rolloff(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size,
                       float fraction) {
    if (degenerate(magnitudes.size(), sample_rate, fft_size)) return 0.0f;
    float total = 0.0f;
    for (float m : magnitudes) total += m * m;
    if (total <= epsilon) return 0.0f;
    const float threshold = std::clamp(fraction, 0.0f, 1.0f) * total;
    float running = 0.0f;
    for (std::size_t k = 0; k < magnitudes.size(); ++k) {
        running += magnitudes[k] * magnitudes[k];
        if (running >= threshold) return bin_hz(k, sample_rate, fft_size);
    }
    return static_cast<float>(sample_rate) * 0.5f;
}

float spectral_centroid(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size) {
    if (degenerate(magnitudes.size(), sample_rate, fft_size)) return 0.0f;
    float weighted = 0.0f;
    float sum = 0.0f;
    for (std::size_t k = 0; k < magnitudes.size(); ++k) {
        weighted += bin_hz(k, sample_rate, fft_size) * magnitudes[k];
        sum += magnitudes[k];
    }
    return sum <= epsilon ? 0.0f : weighted / sum;
}

float low_band_ratio(std::span<const float> magnitudes, std::uint32_t sample_rate, std::uint64_t fft_size,
                     float split_hz) {
    if (degenerate(magnitudes.size(), sample_rate, fft_size)) return 0.0f;
    float total = 0.0f;
    float low = 0.0f;
    for (std::size_t k = 0; k < magnitudes.size(); ++k) {
        const float power = magnitudes[k] * magnitudes[k];
        total += power;
        const float hz = bin_hz(k, sample_rate, fft_size);
        if (hz >= 20.0f && hz <= split_hz) low += power;
    }
    return total <= epsilon ? 0.0f : std::clamp(low / total, 0.0f, 1.0f);
}

}  // namespace fft_core::mel
