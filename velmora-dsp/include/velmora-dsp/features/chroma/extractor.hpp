#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmora_dsp::features::chroma::extractor {

// Frames of frame_size / 2 + 1 magnitudes, one frame every hop_size samples.
using MagnitudeSpectrogram = std::vector<std::vector<float>>;

// Hann-windowed magnitude spectra; no frames when the samples are shorter than frame_size.
// hop_size must be at least 1.
MagnitudeSpectrogram compute_magnitude_spectrogram(std::span<const float> samples, std::uint64_t frame_size,
                                                   std::uint64_t hop_size);

}  // namespace velmora_dsp::features::chroma::extractor

namespace velmora_dsp {
using features::chroma::extractor::MagnitudeSpectrogram;
}
