#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "bpm-core/tempo.hpp"

namespace bpm_core {

// The analysis behind every analyze_tempo, on the song's mono downmix.
std::expected<TempoAnalysis, std::string> analyze_mono(std::vector<float>&& mono, std::uint32_t rate, BpmRange range);

}  // namespace bpm_core
