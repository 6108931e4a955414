#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "bpm-core/tempo.hpp"

namespace bpm_core {

// The analysis behind every analyze_tempo, on the song's mono downmix; `onset_sums` are the
// onset-interval frames' sums of squares when they were taken already.
std::expected<TempoAnalysis, std::string> analyze_mono(std::vector<float>&& mono, std::uint32_t rate, BpmRange range,
                                                       std::optional<std::vector<float>> onset_sums = std::nullopt);

}  // namespace bpm_core
