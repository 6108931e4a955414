#pragma once

#include <cstdint>

#include "bpm-core/tempo.hpp"

namespace murrel_quindle_engine::service::harmony {

// Where bar 1 begins, in ms: the analysis's first downbeat, moved onto the nearest beat of its
// grid; the first beat when no downbeat was found, and 0 without beats or a usable tempo.
std::uint64_t grid_origin_ms(const bpm_core::TempoAnalysis& tempo);

}  // namespace murrel_quindle_engine::service::harmony
