#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::features::onset::consensus {

// Sample positions of the four detectors, in this fixed order (index 0 to 3).
struct OnsetLists {
    std::vector<std::uint64_t> energy_flux;
    std::vector<std::uint64_t> spectral_flux;
    std::vector<std::uint64_t> hfc;
    std::vector<std::uint64_t> hpss;
};

struct OnsetCandidate {
    std::uint64_t sample_position = 0;  // mean of the cluster's member positions
    float time_seconds = 0.0f;
    float confidence = 0.0f;           // in [0, 1]
    std::uint32_t method_count = 0;    // distinct detectors in the cluster, 1 to 4

    friend bool operator==(const OnsetCandidate&, const OnsetCandidate&) = default;
};

// Clusters onsets of all detectors within the tolerance; candidates come highest confidence first.
Expected<std::vector<OnsetCandidate>> vote_onsets(OnsetLists lists, const std::array<float, 4>& weights,
                                                  std::uint32_t tolerance_ms, std::uint32_t sample_rate);

}  // namespace velmora_dsp::features::onset::consensus
