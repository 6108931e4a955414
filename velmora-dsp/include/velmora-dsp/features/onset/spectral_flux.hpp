#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::onset::spectral_flux {

// Onset frame indices from the rectified increase of max-normalised spectra.
Expected<std::vector<std::uint64_t>> detect_spectral_flux_onsets(std::span<const std::vector<float>> frames,
                                                                 float threshold_percentile);

}  // namespace velmora_dsp::features::onset::spectral_flux
