#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "demix-core/separation/error.hpp"
#include "demix-core/separation/model_details.hpp"
#include "demix-core/separation/progress.hpp"
#include "onnx-core/session.hpp"

namespace demix_core::separation::runtime {

struct StemPlanEntry {
    std::string name;
    std::uint64_t row = 0;  // into the model's output rows
};
using StemPlan = std::vector<StemPlanEntry>;

std::expected<StemPlan, SeparationError> plan_stems(const SeparationModelDetails& details);

// Rises linearly from 0 to 1 over the first quarter of the segment and falls back over the
// last; all ones below 8 frames.
std::vector<float> overlap_window(std::uint64_t segment_samples);

// Weighted overlap-add of segments that arrive in order of their start frame. The
// accumulators are the stems themselves (interleaved left, right); a frame is normalised as
// soon as no later segment can reach it, so weights are only kept for the one segment's
// worth of frames still open, never for the whole song.
struct OverlapAdd {
    std::vector<std::vector<float>> accumulators;  // per plan entry, 2 x frames
    std::vector<float> window;                     // segment_samples
    std::vector<float> open_weights;               // indexed by frame modulo its size
    std::uint64_t frames = 0;
    std::uint64_t normalised = 0;  // frames below this are final
};

// Allocation fails as SeparationError Allocation, never as an exception.
std::expected<OverlapAdd, SeparationError> new_overlap_add(std::size_t plan_length, std::uint64_t frames,
                                                           std::uint64_t segment_samples);

// Adds `count` frames of a [1, S, 2, T] output, weighted by the window, from frame `start`.
std::expected<void, SeparationError> accumulate_segment(OverlapAdd& state, const onnx_core::session::F32TensorView& output,
                                                        const StemPlan& plan, std::uint64_t start, std::uint64_t count,
                                                        const SeparationOptions& options);

// Normalises the frames still open and hands out the accumulators, in plan order.
std::expected<std::vector<std::vector<float>>, SeparationError> finish_overlap_add(OverlapAdd&& state,
                                                                                   const SeparationOptions& options);

}  // namespace demix_core::separation::runtime
