/*
 * Chooses which model rows become stems, and joins overlapping segments by weighted averaging.
 * accumulate_segment adds windowed samples to one interleaved buffer per planned stem, and the
 * window itself to a ring of weights that the stems share. Once later segments can no longer reach
 * a frame, normalise_until divides it by its weight and frees the ring slot. The order is
 * new_overlap_add, then accumulate_segment with starts that never go back, then
 * finish_overlap_add, which handles the remaining frames and gives up the buffers.
 */
#include "demix-core/separation/runtime/normalization.hpp"

#include <algorithm>
#include <utility>

#include "allocation.hpp"

namespace demix_core::separation::runtime {

namespace {

constexpr std::uint64_t poll_interval = 16384;

// True at step 0 as well, so even a short loop checks the token once, while longer ones pay for
// the check only every 16384 steps.
bool poll_cancelled(std::uint64_t k, const SeparationOptions& options) {
    return k % poll_interval == 0 && separation_cancelled(options);
}

// In a window of 8 frames or more the first value is 0, so frame 0 ends with weight 0 and a sum of
// 0. The floor makes that 0 / 1e-8 = 0 instead of NaN.
float divisor(float weight) { return weight >= 1e-8f ? weight : 1e-8f; }  // NaN gives the floor too

// Divides the frames in [state.normalised, end) by their weights; their weight slots are
// cleared for the frames that reuse them.
std::expected<void, SeparationError> normalise_until(OverlapAdd& state, std::uint64_t end, const SeparationOptions& options) {
    // A start beyond the input finalises only the frames that exist, and an end at or below
    // state.normalised leaves the loop with nothing to do.
    end = std::min(end, state.frames);
    const std::uint64_t ring = state.open_weights.size();
    for (std::uint64_t f = state.normalised; f < end; ++f) {
        if (poll_cancelled(f, options)) return std::unexpected(SeparationError::cancelled());
        // Frames one ring length apart share a slot. With a ring of 8, frame 9 uses slot 1, so
        // frame 1 must be divided and its slot cleared before frame 9 adds its weight.
        float& weight = state.open_weights[f % ring];
        const float d = divisor(weight);
        weight = 0.0f;
        for (auto& acc : state.accumulators) {
            if (2 * f + 1 >= acc.size()) continue;
            acc[2 * f] /= d;
            acc[2 * f + 1] /= d;
        }
        // Advanced frame by frame, so stopping partway leaves an exact mark and no frame is
        // divided twice.
        state.normalised = f + 1;
    }
    return {};
}

}  // namespace

// Each entry keeps its row in the model output, while its place in the plan selects the
// accumulator. A specialist target of row 1 gives a single entry with row 1 that fills accumulator
// 0. Rows are checked here against the declared names, and again in accumulate_segment against the
// real tensor.
std::expected<StemPlan, SeparationError> plan_stems(const SeparationModelDetails& details) {
    StemPlan plan;
    if (const auto* specialist = std::get_if<SpecialistTarget>(&details.target)) {
        if (specialist->row >= details.stem_names.size())
            return std::unexpected(SeparationError::inference(
                "HTDemucs specialist target row " + std::to_string(specialist->row) + " is outside " +
                std::to_string(details.stem_names.size()) + " declared stems"));
        plan.push_back({details.stem_names[specialist->row], specialist->row});
        return plan;
    }
    for (std::uint64_t r = 0; r < details.stem_names.size(); ++r) plan.push_back({details.stem_names[r], r});
    return plan;
}

// Builds a flat window with straight ramps over the first and last quarter. For 16 samples q is 4,
// so it rises 0, 1/3, 2/3, 1, stays at 1 and falls in mirror image.
std::vector<float> overlap_window(std::uint64_t segment_samples) {
    std::vector<float> window(segment_samples, 1.0f);
    // With fewer than 8 samples a quarter is at most 1, so span would be zero or come from a
    // wrapped subtraction; such windows stay at 1 throughout.
    if (segment_samples >= 8) {
        const std::uint64_t q = segment_samples / 4;
        const float span = static_cast<float>(q - 1);
        for (std::uint64_t j = 0; j < q; ++j) {
            const float w = static_cast<float>(j) / span;
            window[j] = w;
            window[segment_samples - 1 - j] = w;
        }
    }
    return window;
}

std::expected<OverlapAdd, SeparationError> new_overlap_add(std::size_t plan_length, std::uint64_t frames,
                                                           std::uint64_t segment_samples) {
    OverlapAdd state;
    state.frames = frames;
    // Saturates instead of wrapping, because a wrapped product would look like a small request and
    // give a buffer too short for the frames.
    const std::uint64_t stem_samples = frames > UINT64_MAX / 2 ? UINT64_MAX : 2 * frames;
    state.accumulators.reserve(plan_length);
    for (std::size_t p = 0; p < plan_length; ++p) {
        auto acc = detail::zero_floats("stem accumulators", stem_samples);
        if (!acc) return std::unexpected(acc.error());
        state.accumulators.push_back(std::move(*acc));
    }
    // Only tests whether this much memory can be had, so that a failure comes back as an error
    // value. The vector is dropped, and overlap_window builds the one that is kept.
    auto window = detail::zero_floats("overlap-add window", segment_samples);
    if (!window) return std::unexpected(window.error());
    // At least one slot, since the ring length is used as a divisor for the frame index.
    auto weights = detail::zero_floats("overlap-add weights", std::max<std::uint64_t>(segment_samples, 1));
    if (!weights) return std::unexpected(weights.error());
    state.window = overlap_window(segment_samples);
    state.open_weights = std::move(*weights);
    return state;
}

// Reads output as [1, stems, 2, frames] with the last dimension contiguous. Frames before start
// are normalised first, then up to count frames are added for each planned row.
std::expected<void, SeparationError> accumulate_segment(OverlapAdd& state, const onnx_core::session::F32TensorView& output,
                                                        const StemPlan& plan, std::uint64_t start, std::uint64_t count,
                                                        const SeparationOptions& options) {
    // Dimensions are signed; a missing or negative one counts as zero stems, so the row check
    // below rejects it instead of converting it to a huge number.
    const auto stems = static_cast<std::uint64_t>(output.shape.size() > 1 && output.shape[1] > 0 ? output.shape[1] : 0);
    for (const auto& entry : plan)
        if (entry.row >= stems)
            return std::unexpected(SeparationError::inference("HTDemucs output has " + std::to_string(stems) +
                                                              " stems, but the selected specialist row is missing"));
    if (plan.size() > state.accumulators.size())
        return std::unexpected(SeparationError::inference("overlap-add state has fewer stems than the plan"));
    // Frames below state.normalised have already been divided and their slots cleared, so adding
    // to them would spoil finished samples.
    if (start < state.normalised)
        return std::unexpected(SeparationError::inference("overlap-add segments must arrive in order of their start"));
    // Every frame before this segment is final: no later segment starts earlier.
    if (auto done = normalise_until(state, start, options); !done) return done;

    const std::uint64_t frames_per_row =
        output.shape.size() == 4 && output.shape[3] > 0 ? static_cast<std::uint64_t>(output.shape[3]) : 0;
    // Takes the tightest limit. The window length also keeps one segment from going round the ring
    // and meeting its own slots.
    count = std::min({count, frames_per_row, static_cast<std::uint64_t>(state.window.size()),
                      state.frames > start ? state.frames - start : 0});
    // Together with the row check, this keeps the channel pointers below inside the tensor data.
    if (output.data.size() < stems * 2 * frames_per_row)
        return std::unexpected(SeparationError::inference("HTDemucs output holds fewer values than its shape"));

    const std::uint64_t ring = state.open_weights.size();
    for (std::uint64_t k = 0; k < count; ++k) {
        if (poll_cancelled(k, options)) return std::unexpected(SeparationError::cancelled());
        // Added once per segment, outside the stem loop, because the stems share these weights.
        state.open_weights[(start + k) % ring] += state.window[k];
    }
    for (std::size_t p = 0; p < plan.size(); ++p) {
        const std::uint64_t row = plan[p].row;
        // Channels follow one another row by row: with 100 frames per row, row 1 has its left
        // channel at 200 and its right at 300.
        const float* left = output.data.data() + (2 * row) * frames_per_row;
        const float* right = output.data.data() + (2 * row + 1) * frames_per_row;
        float* acc = state.accumulators[p].data() + 2 * start;
        for (std::uint64_t k = 0; k < count; ++k) {
            if (poll_cancelled(k, options)) return std::unexpected(SeparationError::cancelled());
            acc[2 * k] += left[k] * state.window[k];
            acc[2 * k + 1] += right[k] * state.window[k];
        }
    }
    return {};
}

// Uses up the state: the frames still open are divided, the window and weights are released, and
// the accumulators come back in plan order.
std::expected<std::vector<std::vector<float>>, SeparationError> finish_overlap_add(OverlapAdd&& state,
                                                                                   const SeparationOptions& options) {
    if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
    if (auto done = normalise_until(state, state.frames, options); !done) return std::unexpected(done.error());
    state.open_weights = {};
    state.window = {};
    return std::move(state.accumulators);
}

}  // namespace demix_core::separation::runtime
