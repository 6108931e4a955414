#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "demix-core/separation/error.hpp"
#include "demix-core/separation/progress.hpp"
#include "demix-core/separation/result.hpp"

namespace demix_core::separation::runtime {

struct NamedAccumulator {
    std::string name;
    std::vector<float> interleaved;  // (left, right) pairs
};

// One stereo 44100 Hz stem per entry, in order, with its kind and its level relative to the
// loudest. The accumulators become the stems' samples without a copy.
std::expected<std::vector<StemOutput>, SeparationError> build_stem_outputs(std::vector<NamedAccumulator> entries,
                                                                           std::uint64_t frames,
                                                                           const SeparationOptions& options);

}  // namespace demix_core::separation::runtime
