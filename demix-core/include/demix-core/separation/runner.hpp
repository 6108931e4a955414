#pragma once

#include <cstdint>
#include <expected>

#include "demix-core/separation/error.hpp"
#include "demix-core/separation/model_details.hpp"
#include "demix-core/separation/progress.hpp"
#include "demix-core/separation/result.hpp"
#include "pcm-core/audio_buffer.hpp"

namespace demix_core::separation {

// The hop the overlap setting gives for segments of L frames, kept within [1, max(L, 1)].
std::uint64_t segment_hop(std::uint64_t segment_samples, std::uint64_t model_hop, std::uint8_t overlap);

// max(1, ceil(frames / hop)).
std::uint64_t segment_count(std::uint64_t frames, std::uint64_t hop);

// 0.40 + 0.46 x finished / count, at most 1; 0 when not finite.
float separating_fraction(std::uint64_t finished, std::uint64_t count);

// One whole separation: prepare the model and runtime, open the session, run the segments,
// blend them and build the stems.
std::expected<SeparationResult, SeparationError> run_separation(const SeparationModelDetails& details,
                                                                const pcm_core::AudioBuffer& input,
                                                                const SeparationOptions& options);

}  // namespace demix_core::separation
