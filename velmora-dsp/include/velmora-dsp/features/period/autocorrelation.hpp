#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/period/estimate.hpp"

namespace velmora_dsp::features::period::autocorrelation {

struct AutocorrelationPeak {
    std::uint64_t lag = 0;  // hop frames
    float value = 0.0f;

    friend bool operator==(const AutocorrelationPeak&, const AutocorrelationPeak&) = default;
};

// Tempo candidates from the peaks of the autocorrelation of a 0/1 onset signal (one value per hop).
Expected<std::vector<BpmCandidate>> estimate_bpm_from_autocorrelation(std::span<const std::uint64_t> onsets,
                                                                      std::uint32_t sample_rate,
                                                                      std::uint64_t hop_size, float min_bpm,
                                                                      float max_bpm);

// Interior local maxima that stand out by a tenth of the slice maximum, highest first.
std::vector<AutocorrelationPeak> find_autocorrelation_peaks(std::span<const float> values, std::uint64_t lag_offset);

// "Invalid BPM range: [min, max]" unless 0 < min < max (both estimators).
Expected<void> check_legacy_bpm_range(float min_bpm, float max_bpm);

}  // namespace velmora_dsp::features::period::autocorrelation
