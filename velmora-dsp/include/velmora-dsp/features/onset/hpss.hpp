#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"
#include "velmora-dsp/features/chroma/extractor.hpp"

namespace velmora_dsp::features::onset::hpss {

// harmonic + percussive equals the input magnitude in every cell, up to rounding.
struct HpssResult {
    MagnitudeSpectrogram harmonic;
    MagnitudeSpectrogram percussive;
};

// Iterated median filtering (along time for the harmonic part, along frequency for the
// percussive part) with soft masks; at most 10 iterations.
Expected<HpssResult> hpss_separate(std::span<const std::vector<float>> frames, std::uint64_t margin);

// Onset frame indices from rises of the frame energy of a (percussive) spectrogram.
Expected<std::vector<std::uint64_t>> detect_hpss_onsets(std::span<const std::vector<float>> frames,
                                                        float threshold_percentile);

// detect_hpss_onsets on the percussive half; both halves are released.
Expected<std::vector<std::uint64_t>> detect_percussive_onsets(HpssResult separated, float threshold_percentile);

}  // namespace velmora_dsp::features::onset::hpss
