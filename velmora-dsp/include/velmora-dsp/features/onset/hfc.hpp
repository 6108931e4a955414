#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::onset::hfc {

// Onset frame indices from rises of the bin-weighted energy (high-frequency content).
Expected<std::vector<std::uint64_t>> detect_hfc_onsets(std::span<const std::vector<float>> frames,
                                                       std::uint32_t sample_rate, float threshold_percentile);

// The bin-weighted energy of one frame, as the detector sums it.
float frame_content(std::span<const float> frame);

}  // namespace velmora_dsp::features::onset::hfc
