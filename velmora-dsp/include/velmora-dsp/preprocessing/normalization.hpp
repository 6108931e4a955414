#pragma once

#include <vector>

#include "velmora-dsp/config.hpp"
#include "velmora-dsp/error.hpp"

namespace velmora_dsp::preprocessing::normalization {

struct NormalizationSettings {
    float target_lufs = -14.0f;
    float headroom_db = 1.0f;
    NormalizationMethod method = NormalizationMethod::Peak;
};

// Brings the samples to a standard level in place.
Expected<void> normalize_loudness(std::vector<float>& samples, const NormalizationSettings& settings,
                                  float sample_rate);

// Scales so that the peak sits headroom_db below full scale (never above full scale).
Expected<void> peak_normalize(std::vector<float>& samples, float headroom_db);

// make_finite, then normalize_loudness: the same samples, with the peak taken in the walk that
// replaces the non-finite samples.
Expected<void> make_finite_and_normalize(std::vector<float>& samples, const NormalizationSettings& settings,
                                         float sample_rate);

}  // namespace velmora_dsp::preprocessing::normalization
