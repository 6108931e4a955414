#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::period::novelty {

// One value per pair of consecutive frames, in [0, 1].
using NoveltyCurve = std::vector<float>;
using Frames = std::span<const std::vector<float>>;

// Bin count of frame 0; 0 for fewer than two frames (which are not looked at).
Expected<std::uint64_t> validate_spectrogram_frames(Frames frames);

Expected<NoveltyCurve> spectral_flux_novelty(Frames frames, std::uint64_t max_filter_radius);
Expected<NoveltyCurve> band_spectral_flux_novelty(Frames frames, std::uint64_t max_filter_radius, std::uint64_t lo,
                                                  std::uint64_t hi);
Expected<NoveltyCurve> energy_flux_novelty(Frames frames);
Expected<NoveltyCurve> band_energy_flux_novelty(Frames frames, std::uint64_t lo, std::uint64_t hi);
Expected<NoveltyCurve> hfc_novelty(Frames frames, std::uint32_t sample_rate);
Expected<NoveltyCurve> band_hfc_novelty(Frames frames, std::uint64_t lo, std::uint64_t hi);
Expected<NoveltyCurve> mel_flux_novelty(Frames frames, std::uint32_t sample_rate, std::uint64_t band_count,
                                        float low_hz, float high_hz, std::uint64_t max_filter_radius);

// Weighted mix of three curves, then local-mean subtraction and smoothing, renormalised.
NoveltyCurve combine_novelty(std::span<const float> a, std::span<const float> b, std::span<const float> c, float wa,
                             float wb, float wc, std::uint64_t local_mean, std::uint64_t smooth);

}  // namespace velmora_dsp::features::period::novelty

namespace velmora_dsp {
using features::period::novelty::NoveltyCurve;
}
