/*
 * Runs one separation from an audio buffer to named stems. The input is walked in segments spaced
 * one hop apart; each is copied into a planar buffer, run through the model and added to a shared
 * overlap-add state. After the loop that state is normalised and its buffers are moved into the
 * stem outputs. Segments must go in rising order of start, because frames before the current start
 * are made final. Failures and cancellation end the run early as a SeparationError.
 */
#include "demix-core/separation/runner.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>

#include "allocation.hpp"
#include "demix-core/separation/runtime/normalization.hpp"
#include "demix-core/separation/runtime/output.hpp"
#include "demix-core/separation/runtime/session.hpp"
#include "demix-core/separation/runtime/tensor.hpp"
#include "demix-core/separation/verification.hpp"
#include "onnx-core/identity.hpp"

namespace demix_core::separation {

namespace {

using runtime::AccumulationTarget;

// For stages that have no segment counter, so the first two fields stay empty.
void report(const SeparationOptions& options, SeparationStage stage, float fraction) {
    report_separation_progress(options, SeparationProgress{std::nullopt, std::nullopt, fraction, stage});
}

std::expected<void, SeparationError> prepare_model(const SeparationModelDetails& details, const std::filesystem::path& path,
                                                   const SeparationOptions& options) {
    // The digest check comes first, so a failed verification returns before a runtime is bound or
    // searched for.
    if (auto verified = verify_model_file(path, details.expected_sha256, options); !verified) return verified;
    // A runtime identity in the details takes precedence; the search near the model happens only
    // without one.
    if (details.runtime != nullptr) {
        auto bound = onnx_core::identity::bind_exact_onnx_runtime(*details.runtime);
        if (!bound) return std::unexpected(SeparationError::inference(bound.error().message()));
        return {};
    }
    return find_runtime_near_model(path);
}

std::expected<SeparationResult, SeparationError> separate(const SeparationModelDetails& details,
                                                          const pcm_core::AudioBuffer& input,
                                                          const SeparationOptions& options) {
    if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
    const std::filesystem::path path = details.model_path != nullptr ? *details.model_path : std::filesystem::path();
    if (details.prepare)
        if (auto prepared = prepare_model(details, path, options); !prepared) return std::unexpected(prepared.error());

    const std::uint64_t length = details.segment_samples;
    const std::uint64_t hop = segment_hop(length, details.hop_samples, options.overlap);
    // Planned before the session opens, so a target row outside the declared stems fails without
    // the cost of loading the model.
    auto plan = runtime::plan_stems(details);
    if (!plan) return std::unexpected(plan.error());

    report(options, SeparationStage::LoadingModel, 0.30f);
    auto session = runtime::open_separation_session(path, options);
    if (!session) return std::unexpected(session.error());
    report(options, SeparationStage::LoadingModel, 0.38f);
    if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());

    // Stereo has two samples per frame whether planar or interleaved, so half the sample count is
    // the frame count.
    const std::uint64_t frames = input.samples.size() / 2;
    auto state = runtime::new_overlap_add(plan->size(), frames, length);
    if (!state) return std::unexpected(state.error());
    // The left list, then the right: the tensor's layout, so no concatenation copy is needed.
    auto segment = detail::zero_floats("segment buffers", 2 * length);
    if (!segment) return std::unexpected(segment.error());
    // Both spans point into segment, which must not be resized while the loop runs.
    const std::span<float> left(segment->data(), length), right(segment->data() + length, length);

    const std::uint64_t count = segment_count(frames, hop);
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t finished = 0;
    // The hop is at least 1, so start always advances. With 10 frames and a hop of 4 the starts
    // are 0, 4 and 8. An empty input skips the loop and goes straight to merging.
    for (std::uint64_t start = 0; start < frames; start += hop) {
        if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());
        if (auto filled = runtime::fill_segment(left, right, input, start, options); !filled)
            return std::unexpected(filled.error());
        // Leaves the zero padding out of the sums: with 10 frames, a length of 8 and a start of 4,
        // only 6 frames count.
        const std::uint64_t valid = std::min(frames - start, length);
        if (auto ran = runtime::run_separation_segment(*session, *segment, length, options,
                                                       AccumulationTarget{valid, *state, *plan, start});
            !ran)
            return std::unexpected(ran.error());
        ++finished;
        report_separation_progress(options, SeparationProgress{std::min(finished, count), count,
                                                               separating_fraction(finished, count),
                                                               SeparationStage::Separating});
    }

    report(options, SeparationStage::Merging, 0.90f);
    auto accumulators = runtime::finish_overlap_add(std::move(*state), options);
    if (!accumulators) return std::unexpected(accumulators.error());
    if (separation_cancelled(options)) return std::unexpected(SeparationError::cancelled());

    std::vector<runtime::NamedAccumulator> entries;
    entries.reserve(plan->size());
    // Accumulators are in plan order, so index p pairs each name with its own samples.
    for (std::size_t p = 0; p < plan->size(); ++p)
        entries.push_back({(*plan)[p].name, std::move((*accumulators)[p])});
    auto stems = runtime::build_stem_outputs(std::move(entries), frames, options);
    if (!stems) return std::unexpected(stems.error());

    SeparationResult result;
    result.stems = std::move(*stems);
    result.backend_id = std::string(stem_splitter_backend_id);
    result.model_display_id = details.display_id;
    result.model_file_id = details.file_id;
    result.model_sha256 = details.expected_sha256;
    // The clock started after the model was loaded, so this covers the segments, merging and
    // output building but not preparation or loading.
    result.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    result.input_sample_rate = input.sample_rate;
    result.model_sample_rate = htdemucs_sample_rate;
    report(options, SeparationStage::Finished, 1.0f);
    return result;
}

}  // namespace

// Returns a hop from 1 up to the segment length, or 1 for an empty segment. For a segment of 100
// frames the default gives 25 and HalfSegmentHop 50, while a model hop of 300 is cut to 100 so
// that no input falls between segments. A hop of zero, as from 3 / 4, becomes 1 because the loop
// in separate() would otherwise never advance.
std::uint64_t segment_hop(std::uint64_t segment_samples, std::uint64_t model_hop, std::uint8_t overlap) {
    std::uint64_t hop = 0;
    switch (overlap) {
        case static_cast<std::uint8_t>(SegmentOverlap::ModelHop): hop = model_hop; break;
        case static_cast<std::uint8_t>(SegmentOverlap::HalfSegmentHop): hop = segment_samples / 2; break;
        default: hop = segment_samples / 4; break;
    }
    const std::uint64_t largest = std::max<std::uint64_t>(segment_samples, 1);
    if (hop == 0) return 1;
    return std::min(hop, largest);
}

// Rounds the division up without adding to frames first, which could overflow: 10 frames with a
// hop of 4 give 2 + 1 = 3. The minimum of 1 keeps the divisor in separating_fraction above zero,
// even for empty input.
std::uint64_t segment_count(std::uint64_t frames, std::uint64_t hop) {
    if (hop == 0) hop = 1;
    return std::max<std::uint64_t>(1, frames / hop + (frames % hop != 0 ? 1 : 0));
}

// Maps the segments onto the range from 0.40 to 0.86, between loading at 0.38 and merging at 0.90;
// 1 of 2 gives 0.63. A count of zero would give NaN or infinity, which is reported as 0.
float separating_fraction(std::uint64_t finished, std::uint64_t count) {
    const float fraction = static_cast<float>(finished) / static_cast<float>(count) * 0.46f + 0.40f;
    if (!std::isfinite(fraction)) return 0.0f;
    return std::min(fraction, 1.0f);
}

// The details hold raw pointers to the model path and the runtime identity, so what they point to
// must outlive this call.
std::expected<SeparationResult, SeparationError> run_separation(const SeparationModelDetails& details,
                                                                const pcm_core::AudioBuffer& input,
                                                                const SeparationOptions& options) {
    return detail::without_exceptions([&] { return separate(details, input, options); });
}

}  // namespace demix_core::separation
