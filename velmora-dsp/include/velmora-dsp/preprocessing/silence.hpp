#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velmora-dsp/error.hpp"

namespace velmora_dsp::preprocessing::silence {

struct SilenceSettings {
    std::uint64_t frame_size = 2048;
    float threshold_db = -40.0f;
    std::uint32_t min_duration_ms = 500;
};

// The kept range [begin, end) of trim_silence; begin == end when nothing is kept.
struct KeptRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};
Expected<KeptRange> kept_range(std::span<const float> samples, std::uint32_t sample_rate,
                               const SilenceSettings& settings);

// Copy of the samples without leading silence and without trailing silence of at least
// min_duration_ms; silence inside the track stays.
Expected<std::vector<float>> trim_silence(std::span<const float> samples, std::uint32_t sample_rate,
                                          const SilenceSettings& settings);

}  // namespace velmora_dsp::preprocessing::silence
