#pragma once

#include <expected>

#include "demix-core/separation/error.hpp"
#include "demix-core/separation/model_details.hpp"
#include "demix-core/separation/progress.hpp"
#include "demix-core/separation/request.hpp"
#include "demix-core/separation/result.hpp"
#include "pcm-core/audio_buffer.hpp"

namespace demix_core::separation {

// 44100 Hz and two channels, planar or interleaved; the back end never converts.
std::expected<void, SeparationError> check_separation_input(const pcm_core::AudioBuffer& audio);

// The details of the requested specialist, or ModelNotFound for any other.
std::expected<SeparationModelDetails, SeparationError> specialist_details(const SeparationRequest& request);

// The back end's entry: checks the request and the input, then separates. Every failure,
// cancellation and allocation failure included, comes back as a SeparationError; nothing throws.
std::expected<SeparationResult, SeparationError> select_separation_model(SeparationRequest request,
                                                                         const pcm_core::AudioBuffer& audio,
                                                                         const SeparationOptions& options);

}  // namespace demix_core::separation
