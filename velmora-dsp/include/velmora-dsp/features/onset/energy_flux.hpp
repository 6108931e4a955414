#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::onset::energy_flux {

// Onset sample positions from rises of the frame RMS above threshold_db relative to the largest rise.
Expected<std::vector<std::uint64_t>> detect_energy_flux_onsets(std::span<const float> samples,
                                                               std::uint64_t frame_size, std::uint64_t hop_size,
                                                               float threshold_db);

}  // namespace velmora_dsp::features::onset::energy_flux
