#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/period/tempogram_entry.hpp"

namespace velmora_dsp::features::period::tempogram_autocorr {

// Mean lagged product of the novelty curve for each BPM of the grid, strongest first.
Expected<std::vector<TempogramEntry>> autocorrelation_tempogram(std::span<const float> novelty,
                                                                std::uint32_t sample_rate, std::uint32_t hop_size,
                                                                float min_bpm, float max_bpm, float resolution);

// The argument checks both tempograms share.
Expected<void> check_tempogram_arguments(std::span<const float> novelty, std::uint32_t sample_rate,
                                         std::uint32_t hop_size, float min_bpm, float max_bpm);

}  // namespace velmora_dsp::features::period::tempogram_autocorr
