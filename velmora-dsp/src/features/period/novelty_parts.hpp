#pragma once

// Pieces of the novelty curves shared by the per-spectrogram functions and the streaming
// accumulator, so that both compute every value with the same operations in the same order.

#include <cstdint>
#include <span>
#include <vector>

#include "features/positive_part.hpp"

namespace velmora_dsp::features::period::novelty::parts {

using features::positive_part;

float log_compress(float x);
void max_normalise(std::vector<float>& curve);
std::vector<float> rectified_difference(const std::vector<float>& e);

// out[k - lo] = the largest of 0 and x over [k - r, k + r] within [lo, hi), for k in [lo, hi).
void neighbourhood_max(const float* x, std::size_t lo, std::size_t hi, std::size_t r, float* out);

// Increase of `current` over the neighbourhood maximum of `previous`, bins [lo, hi); `scratch`
// is working space the caller keeps between frames.
float max_filtered_flux(const float* previous, const float* current, std::size_t lo, std::size_t hi,
                        std::uint64_t radius, std::vector<float>& scratch);

float energy_over(std::span<const float> m, std::size_t lo, std::size_t hi);
float hfc_over(std::span<const float> m, std::size_t lo, std::size_t hi);

// Triangular mel filters stored per FFT bin: the bands each bin feeds.
struct MelFilterbank {
    struct Tap {
        std::uint32_t band;
        float weight;
    };
    struct BinTap {
        std::uint32_t bin;
        float weight;
    };
    std::uint64_t bands = 0;
    std::vector<std::vector<Tap>> taps;  // one list per FFT bin
    // The same taps per band, bins ascending: each band summed in a register of its own, in the
    // order the per-bin walk adds to it.
    std::vector<std::vector<BinTap>> band_taps;

    // Mel band values of one frame of magnitudes (log-compressed first).
    void apply(std::span<const float> magnitudes, std::vector<float>& out) const;
    // The same from the frame's log_compress values, already at hand.
    void apply_compressed(std::span<const float> compressed, std::vector<float>& out) const;
};

// bins >= 2 and sample_rate > 0.
MelFilterbank build_mel_filterbank(std::uint64_t bins, std::uint32_t sample_rate, std::uint64_t band_count,
                                   float low_hz, float high_hz);

}  // namespace velmora_dsp::features::period::novelty::parts
