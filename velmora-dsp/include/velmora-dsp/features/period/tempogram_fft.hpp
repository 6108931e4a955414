#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/period/tempogram_entry.hpp"

namespace velmora_dsp::features::period::tempogram_fft {

// Power spectrum of the mean-removed, Hann-windowed novelty curve, as BPM entries in the range,
// strongest first.
Expected<std::vector<TempogramEntry>> fft_tempogram(std::span<const float> novelty, std::uint32_t sample_rate,
                                                    std::uint32_t hop_size, float min_bpm, float max_bpm);

}  // namespace velmora_dsp::features::period::tempogram_fft
