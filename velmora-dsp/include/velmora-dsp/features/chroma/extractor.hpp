#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace velmora_dsp::features::chroma::extractor {

// Frames of frame_size / 2 + 1 magnitudes, one frame every hop_size samples.
using MagnitudeSpectrogram = std::vector<std::vector<float>>;

// Hann-windowed magnitude spectra; no frames when the samples are shorter than frame_size.
// hop_size must be at least 1.
MagnitudeSpectrogram compute_magnitude_spectrogram(std::span<const float> samples, std::uint64_t frame_size,
                                                   std::uint64_t hop_size);

// Number of frames compute_magnitude_spectrogram gives for this many samples.
std::uint64_t spectrogram_frame_count(std::uint64_t sample_count, std::uint64_t frame_size, std::uint64_t hop_size);

// The same frames one at a time, in order, without keeping them: for stages that need only a
// walk over the spectrum of a long track.
void for_each_magnitude_frame(std::span<const float> samples, std::uint64_t frame_size, std::uint64_t hop_size,
                              const std::function<void(std::span<const float>)>& visit);

}  // namespace velmora_dsp::features::chroma::extractor

namespace velmora_dsp {
using features::chroma::extractor::MagnitudeSpectrogram;
}
